/*
 * Puts the desktop program together and runs it to its exit code. run() fills one builder with
 * facilities, platform backends, shared state and hooks, builds the application context on a
 * separate thread, and gives that context to the builder. The build yields a live app, an error,
 * or word that an instance already running took the start over. Failures before the event loop
 * leave with code 1 (the context thread or the build), 2 (a bad platform override) or 101 (the
 * context itself).
 */
#include "app/run.h"

#include <pthread.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <variant>

#include "app/app_context.h"
#include "app/close_rules.h"
#include "app/setup_hook.h"
#include "app/test_commands.h"
#include "audio/voiceover/voice_recorder_state.h"
#include "commands/capture/capture_services.h"
#include "commands/command_table.h"
#include "commands/recording/app_recorder_host.h"
#include "commands/settings/close_to_tray.h"
#include "editor/video_probe_cache.h"
#include "platform/platform_loader.h"
#include "platform/process/child_process.h"
#include "shell/core/app.h"
#include "shell/core/large_blocks.h"
#include "shell/core/logging.h"
#include "shell/core/window_state.h"
#include "shell/desktop/autostart.h"
#include "shell/testing/test_control.h"
#include "video/recorder/ffmpeg_encoder.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

auto log() { return lumaquill::logger("lumaquill::lib::run"); }

// Carries the context out of the thread. A Result has to hold something before the thread assigns
// it, so it starts as the error "not built" and an unfilled job reads as a failure.
struct ContextJob {
  Result<shell::AppContext> result{Error{"not built"}};
};

// Has the signature pthread_create asks for. `arg` is the ContextJob on the waiting caller's
// stack; the result travels back through it, so the thread's own return value stays unused.
void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result = build_app_context(embedded_asset_set());
  return nullptr;
}

// The configuration is built on a thread of its own with a large stack, as the shell expects.
Result<shell::AppContext> build_context_on_big_stack() {
  // The other thread writes into this local, which works only because the join comes before this
  // function returns.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns the error number and does not set errno, so strerror is given `rc`.
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(rc) << std::endl;
    std::exit(1);
  }
  // The thread may have finished by now, but its handle stays valid until it is joined, so the
  // naming has to come before the join.
  pthread_setname_np(thread, "app-context");
  // Besides waiting, the join makes the thread's write to `job.result` visible here; no lock is
  // needed to read it.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

void register_platform_and_state(shell::Builder& builder, platform::Environment environment) {
  auto platform =
      platform::load_platform(environment, platform::platform_override_from_environment(),
                              {.ffmpeg_encoder = video::recorder::make_ffmpeg_encoder()});
  // A bad override stops the program with code 2 before any state object is made from the
  // backends.
  if (platform->override_error) {
    std::cerr << "lumaquill: " << *platform->override_error << std::endl;
    std::exit(2);
  }
  auto capture = std::make_shared<commands::capture::CaptureServices>(*platform);
  auto voice = std::make_shared<audio::voiceover::VoiceRecorderState>(
      audio::voiceover::VoiceRecorderBackends{.captures = platform->audio_captures});
  auto recorder = std::make_shared<video::recorder::VideoRecorderState>(
      video::recorder::RecorderBackends{.frame_sources = platform->frame_sources,
                                        .make_encoder = platform->make_encoder,
                                        .audio_captures = platform->audio_captures,
                                        .clock = platform->clock,
                                        .input_hooks = platform->input_hooks,
                                        .cameras = platform->cameras,
                                        .programs = platform->programs});
  // Copied out before the next line moves `platform` into the builder; from then on the local
  // pointer must not be read. That is also why the state objects above are constructed first and
  // only registered afterwards.
  builder.manage(platform->programs, "lumaquill::platform::ExternalPrograms");
  builder.platform(std::move(platform));
  builder.manage(std::move(recorder), "lumaquill_lib::video::recorder::VideoRecorderState");
  builder.manage(std::move(voice), "lumaquill_lib::audio::voiceover::VoiceRecorderState");
  builder.manage(std::make_shared<CloseToTray>(), "lumaquill_lib::CloseToTray");
  builder.manage(std::make_shared<editor::VideoProbeCache>(), "lumaquill::editor::VideoProbeCache");
  builder.manage(std::move(capture), "lumaquill::commands::capture::CaptureServices");
}

int run() {
  shell::return_large_blocks_to_the_system();
  // Writes into a pipe whose reader has gone (FFmpeg ended) fail with EPIPE instead.
  platform::process::ignore_sigpipe();
  shell::Builder builder;

  // Facilities, in the order they are installed. The shell has only the web view's own parts
  // so far; the rest join at their place in this sequence.
  builder.single_instance(&on_second_instance);
  builder.facility("log", [](shell::App& app) -> Result<void> {
    shell::LogSettings settings;
    settings.folder = app.paths().log;
    settings.file_name = app.context().config.product_name + ".log";
    settings.max_file_size = 2'097'152;
    settings.level = spdlog::level::info;
    // Without the file the program still starts: the log says why the file is missing.
    (void)shell::Logging::install(settings, [&app](int level, const std::string& message) {
      app.emit_all("log://log", {{"level", level}, {"message", message}});
    });
    return Ok{};
  });

  builder.facility("window-state", [](shell::App& app) -> Result<void> {
    // Shared by the two callbacks below and the managed state, so restoring and saving work on the
    // same store, which lives until the last of them lets go.
    auto store = std::make_shared<shell::WindowStateStore>(
        app.paths().config / ".window-state.json",
        shell::WindowStateStore::kSize | shell::WindowStateStore::kPosition |
            shell::WindowStateStore::kMaximized,
        std::vector<std::string>{"overlay", "capture_toolbar", "record_overlay", "record_controls",
                                 "region_overlay"});
    // A restored position can lie on a monitor that is no longer connected; setup_hook later moves
    // the main window back into view.
    app.on_window_created([store](shell::Window& w) { store->restore(w); });
    // Every way out saves the state too (the tray's Quit relies on it).
    app.on_exit([store](shell::App& a, int) {
      (void)store->save(a, shell::WindowStateStore::kSize | shell::WindowStateStore::kPosition |
                               shell::WindowStateStore::kMaximized);
    });
    app.state().manage(store, "lumaquill::shell::WindowStateStore");
    return Ok{};
  });

  register_platform_and_state(builder, platform::Environment::Desktop);
  builder.facility("recorder", [](shell::App& app) -> Result<void> {
    commands::recording::install_recorder(app);
    return Ok{};
  });

  builder.setup(&setup_hook);
  builder.on_window_event(&handle_window_event);
  // The wrapper looks at a request before the real handler does, so the test commands are matched
  // first and the rest fall through.
  builder.invoke_handler(with_test_commands(make_invoke_handler()));

  // This call blocks until the other thread is done, so start-up stays strictly sequential despite
  // the extra thread.
  auto context = build_context_on_big_stack();
  if (!context) {
    std::cerr << "lumaquill: the generated application context failed during its creation: "
              << context.error() << std::endl;
    std::exit(101);
  }

  auto built = builder.build(*std::move(context));
  if (!built) {
    std::cerr << "error while running the application: " << built.error() << std::endl;
    return 1;
  }
  // Has to be checked before `built->app` is dereferenced. The code is 0 because handing over to
  // the running instance is a normal outcome.
  if (built->handed_over) return 0;  // the running instance shows itself
  shell::App& app = *built->app;
  log()->info("Lumaquill {} starting", app.context().package_info.version.text());

  auto control = shell::TestControl::start_from_environment(app);
  // There are three outcomes: an error, which is logged without stopping the program; an empty
  // value, for which nothing is done; and a channel, which gets the test controls. `control` is a
  // local, so what it holds lives until app.run() returns.
  if (!control) {
    log()->error("test control: {}", control.error());
  } else if (*control) {
    add_test_controls(**control);
  }

  return app.run();
}

}  // namespace lumaquill
