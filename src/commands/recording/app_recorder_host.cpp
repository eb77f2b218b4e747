/*
 * Connects the recorder to the application: events, recording windows, console and the videos
 * folder reach it through one host object. Installing attaches that host to the managed recorder
 * state and registers an exit handler. On exit, an idle recorder just has its captures stopped,
 * while a running recording is finished under a hold that delays the end of the program.
 */
#include "commands/recording/app_recorder_host.h"

#include "audio/audio_recorder.h"
#include "commands/recording/recording_windows.h"
#include "platform/folders/known_folders.h"
#include "video/recorder/recording_engine.h"

namespace lumaquill::commands::recording {
namespace {

using video::recorder::RecorderHost;
using video::recorder::VideoRecorderState;

// Keeps a reference to the application, which therefore has to outlive the host, although the host
// itself is shared.
class AppRecorderHost final : public RecorderHost {
 public:
  explicit AppRecorderHost(shell::App& app) : app_(app), windows_(app) {}

  void emit(const std::string& event, const nlohmann::json& payload) override {
    app_.emit_all(event, payload);
  }

  void open_recording_windows(const platform::ResolvedTarget& target,
                              std::stop_token ended) override {
    windows_.open(target, std::move(ended));
  }

  void show_controls_window() override { windows_.confirm(); }

  void close_recording_windows() override { windows_.close(); }

  Console& console() override { return standard_console(); }

  std::filesystem::path videos_folder() override {
    return platform::known_folder(platform::KnownFolder::Videos);
  }

 private:
  shell::App& app_;
  RecordingWindows windows_;
};

}  // namespace

std::shared_ptr<RecorderHost> make_app_recorder_host(shell::App& app) {
  return std::make_shared<AppRecorderHost>(app);
}

void install_recorder(shell::App& app) {
  const auto state = app.state().get<VideoRecorderState>();
  // Without a managed recorder state there is nothing to attach or finish, so no exit handler is
  // registered either.
  if (!state) return;
  state->attach(make_app_recorder_host(app));
  app.on_exit([state](shell::App& a, int) {
    // A phase other than Idle, starting and stopping included, takes the path below that waits for
    // the recording's files.
    if (state->phase() == video::recorder::RecorderPhase::Idle) {
      // A level preview reports to the windows; it ends before they go.
      std::lock_guard lock(state->audio().mutex);
      audio::stop_audio_captures(state->audio());
      return;
    }
    // The loop keeps running while the stop needs it (events, window destroys); the hold ends
    // the program once the files are finished.
    auto hold = a.hold_exit();
    // The callback owns a copy of the hold, so the hold outlasts this handler and is let go when
    // the finish calls back.
    video::recorder::finish_recording_for_exit(*state, [hold]() mutable { hold.reset(); });
  });
}

}  // namespace lumaquill::commands::recording
