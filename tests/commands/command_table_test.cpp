/*
 * The command table is run here without a real shell: requests are dispatched by name, and the
 * tests check which thread replies, how often, and with what value or error text. `call`
 * dispatches a request, records the replies given so far, then runs the tasks queued in
 * TestContext on a worker thread and records the replies again; comparing the two snapshots
 * separates synchronous commands from the others. `rows()` holds the expected commands with their
 * modes and required arguments, and several tests loop over it. Where a test needs to see decoded
 * arguments, it replaces a command's body with a lambda that stores them in local variables.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/capture/capture_commands.h"
#include "commands/diagnostics/diagnostics_commands.h"
#include "commands/editor/project_commands.h"
#include "commands/editor/video_file_commands.h"
#include "commands/editor/voiceover_commands.h"
#include "commands/export/audio_mix_commands.h"
#include "commands/export/gif_commands.h"
#include "commands/recording/audio_commands.h"
#include "commands/recording/recording_commands.h"
#include "commands/settings/settings_commands.h"

namespace lumaquill {
namespace {

using nlohmann::json;

// The handler's surroundings without a shell: real state objects, and a runtime whose tasks wait
// until the test runs them on a worker thread.
class TestContext : public CommandContext {
 public:
  // Passing false leaves out the voice recorder state, so that a command asking for it fails while
  // decoding its arguments.
  explicit TestContext(bool with_voice_state = true) {
    // `close_to_tray` is declared further down but has its own initializer, which runs before this
    // constructor body, so the pointer is already set here.
    state_.manage(close_to_tray, "lumaquill_lib::CloseToTray");
    state_.manage(
        std::make_shared<video::recorder::VideoRecorderState>(video::recorder::RecorderBackends{}),
        "lumaquill_lib::video::recorder::VideoRecorderState");
    if (with_voice_state) {
      state_.manage(std::make_shared<audio::voiceover::VoiceRecorderState>(
                        audio::voiceover::VoiceRecorderBackends{
                            .captures = platform::make_unavailable_audio_captures()}),
                    "lumaquill_lib::audio::voiceover::VoiceRecorderState");
    }
  }

  // A body that reaches for the platform throws. The table turns exceptions from bodies into
  // rejections, so this shows up as a failed call and does not end the test run.
  platform::Platform& platform() override {
    throw std::logic_error("no platform backends in unit tests");
  }
  const std::filesystem::path& log_folder() override { return log_folder_; }
  std::string app_version() override { return "0.0.0-test"; }
  shell::ManagedState& state() override { return state_; }
  // Only queues the task. Nothing runs until the test asks for it, which makes it certain that a
  // reply seen before then was given by the dispatch itself.
  void spawn(std::function<void(CommandContext&)> task) override {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }

  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

  // Runs the queued tasks in order on one new thread and waits for them. The waiting is what lets
  // tests read variables that the bodies captured by reference as soon as `call` returns.
  void run_pending_on_worker() {
    std::vector<std::function<void(CommandContext&)>> tasks;
    {
      std::lock_guard lock(mutex_);
      // The queue is emptied under the lock but the tasks run without it. A task that spawns
      // another would otherwise block on the mutex; as it is, the new task stays queued until the
      // next call.
      tasks.swap(pending_);
    }
    // An exception that left a task would leave the thread function and terminate the process, so
    // the table has to catch it inside the task.
    std::thread worker([&] {
      for (auto& task : tasks) task(*this);
    });
    worker.join();
  }

  // Public and shared with the managed state, so a test can read the flag that the command
  // changed.
  std::shared_ptr<CloseToTray> close_to_tray = std::make_shared<CloseToTray>();

 private:
  shell::ManagedState state_;
  std::filesystem::path log_folder_ = "/nonexistent/logs";
  std::mutex mutex_;
  std::vector<std::function<void(CommandContext&)>> pending_;
};

struct Reply {
  bool ok = false;
  json value;
  // The thread that called the resolver, which may differ from the one that called `dispatch`.
  std::thread::id thread;
};

struct Outcome {
  bool handled = false;
  std::vector<Reply> before_return;  // replies given while the handler ran
  std::vector<Reply> replies;        // every reply, once spawned tasks have run
};

// Collects the replies of one call. The mutex is needed because a reply may come from the worker
// while the test thread owns the object.
class Replies {
 public:
  shell::InvokeResolver resolver() {
    // The resolver's callback keeps a pointer to this object, so it must outlive the tasks that
    // may still reply.
    return shell::InvokeResolver([this](bool ok, json value) {
      std::lock_guard lock(mutex_);
      replies_.push_back({ok, std::move(value), std::this_thread::get_id()});
    });
  }
  // Returns a copy, so a snapshot does not change when later replies arrive.
  std::vector<Reply> snapshot() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::vector<Reply> replies_;
};

// Unlike the helper for the decoder tests, the command name is chosen by the caller, because the
// table looks commands up by it.
shell::InvokeRequest request(std::string command, json args) {
  shell::InvokeRequest request;
  request.command = std::move(command);
  request.window_label = "main";
  request.args = std::move(args);
  return request;
}

shell::InvokeRequest raw_request(std::string command) {
  // The qualification is needed: the variable being declared is already in scope in its own
  // initializer and would hide the function `request`.
  shell::InvokeRequest request = lumaquill::request(std::move(command), json::object());
  request.raw = true;
  request.raw_body = {0x89, 'P', 'N', 'G'};
  return request;
}

// Calls through the const overload, the one the shell's handler uses.
Outcome call(const CommandTable& table, TestContext& context, const shell::InvokeRequest& request) {
  // Declared before the dispatch and alive until the queued tasks have run, as the resolver
  // requires.
  Replies replies;
  Outcome outcome;
  outcome.handled = table.dispatch(context, request, replies.resolver());
  // Taken between the dispatch and the worker run. A synchronous command has its reply in here
  // already; any other command must leave it empty.
  outcome.before_return = replies.snapshot();
  context.run_pending_on_worker();
  outcome.replies = replies.snapshot();
  return outcome;
}

Outcome call(const CommandTable& table, TestContext& context, std::string command, json args) {
  return call(table, context, request(std::move(command), std::move(args)));
}

// The single rejection of a call, or "" when it was not rejected exactly once.
std::string rejection(const Outcome& outcome) {
  // A success, a missing reply, a second reply and an error that isn't a string all give "". A
  // comparison with a non-empty message therefore also checks that there was exactly one
  // rejection.
  if (outcome.replies.size() != 1 || outcome.replies[0].ok) return "";
  return outcome.replies[0].value.is_string() ? outcome.replies[0].value.get<std::string>() : "";
}

struct Row {
  const char* name;
  // True when the command runs and replies on the calling thread before `dispatch` returns.
  bool sync;
  // The list has to be exact in both directions. A required key left out makes the plain call
  // fail, and an optional key put in makes the missing-key test fail, since removing it causes no
  // error.
  const char* required_args;  // exactly the required JSON arguments
};

const std::vector<Row>& rows() {
  static const std::vector<Row> rows{
      {"get_hwid", true, "{}"},
      {"build_diagnostics_report", true, "{}"},
      {"open_log_folder", true, "{}"},
      {"set_close_to_tray", true, R"({"enabled": true})"},
      {"capture_fullscreen", true, "{}"},
      {"capture_window", true, R"({"id": "w1"})"},
      {"get_monitors", true, "{}"},
      {"get_open_windows", true, "{}"},
      {"get_monitor_previews", true, "{}"},
      {"get_window_thumbnails", true, R"({"ids": []})"},
      {"save_image", true, R"({"bytes": []})"},
      {"copy_to_clipboard", true, R"({"bytes": []})"},
      {"copy_text_to_clipboard", true, R"({"text": ""})"},
      // Recognition takes seconds to minutes: on a worker, so every window keeps answering.
      {"ocr_image", false, R"({"bytes": []})"},
      // Copying a long recording would hold every window: the save runs on a worker.
      {"save_project", false,
       R"({"dir": "d", "media": {}, "manifestName": "m", "projectJson": ""})"},
      {"prune_project_assets", true, R"({"dir": "d", "keep": []})"},
      {"start_recording", false, R"({"target": "screen"})"},
      {"stop_recording", false, "{}"},
      {"pause_recording", false, "{}"},
      {"resume_recording", false, "{}"},
      {"confirm_recording", false, "{}"},
      {"set_mic_muted", false, R"({"muted": true})"},
      {"set_sys_muted", false, R"({"muted": false})"},
      {"start_audio_preview", false, "{}"},
      {"stop_audio_preview", false, "{}"},
      {"get_audio_devices", false, "{}"},
      {"get_webcams", false, "{}"},
      {"get_available_codecs", false, "{}"},
      {"start_voiceover_recording", false, "{}"},
      {"stop_voiceover_recording", false, R"({"outPath": "vo.wav"})"},
      {"get_video_info", false, R"({"path": "v.mp4"})"},
      {"get_video_thumbnails", false, R"({"path": "v.mp4", "count": 4})"},
      {"get_audio_peaks", false, R"({"path": "s.wav"})"},
      {"read_tracking_data", false, R"({"path": "t.json"})"},
      {"delete_video_files", false,
       R"({"videoPath": "v", "audioSystemPath": "s", "audioMicPath": "m", "trackingPath": "t"})"},
      {"flatten_voiceover", false, R"({"clips": [], "outDuration": 1, "outputPath": "o.wav"})"},
      {"export_video_as_gif", false,
       R"({"videoPath": "v", "outputPath": "o.gif", "fps": 10, "width": 320})"},
      {"mix_audio_tracks_for_export", false,
       R"({"videoPath": "v", "audioSystemPath": "s", "audioMicPath": "m", "includeSystem": true,
           "includeMic": false, "outputPath": "o.mp4"})"},
      {"create_export_video", false, R"({"path": "o_temp_video_a.mp4"})"},
      {"discard_export_video", false, R"({"path": "o_temp_video_a.mp4"})"},
      {"join_export_parts", false,
       R"({"parts": ["o_temp_video_ap1.mp4"], "outputPath": "o_temp_video_a.mp4"})"},
  };
  return rows;
}

// The table with a placeholder body in every row but set_close_to_tray, so that the dispatch
// tests do not depend on which real bodies have arrived (those need a running application).
CommandTable placeholder_table() {
  CommandTable table;
  for (const Row& row : rows()) {
    // Copied into a string so that the lambda below can own the name.
    const std::string name = row.name;
    // This command keeps its real body, because it only needs the CloseToTray state that
    // TestContext provides.
    if (name == "set_close_to_tray") continue;
    // A plain body doesn't see the decoded arguments, but they are still decoded first. That is
    // why the tests for argument errors can use this table.
    table.set_plain_body(name, [name](CommandContext&) {
      return command_error(name + " is not available in this build");
    });
  }
  return table;
}

// The list above is the statement of which commands may run on the main thread: the features'
// registrations must match it, each name once.
TEST(CommandTableTest, EachCommandIsRegisteredOnceWithItsMode) {
  const CommandTable table;
  // Equal sizes, together with finding each listed name exactly once, rule out an unlisted
  // command, provided the list itself has no duplicates.
  ASSERT_EQ(table.rows().size(), rows().size());
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    int found = 0;
    for (const auto& registered : table.rows()) {
      if (registered->name() != row.name) continue;
      ++found;
      // The FFmpeg runs are jobs, on workers of their own.
      const bool job = std::set<std::string>{"get_video_info",      "get_video_thumbnails",
                                             "get_audio_peaks",     "flatten_voiceover",
                                             "export_video_as_gif", "mix_audio_tracks_for_export",
                                             "join_export_parts"}
                           .contains(row.name);
      // A command that isn't synchronous is a job if it is in the set above and asynchronous
      // otherwise. A new job command therefore has to be added both to `rows()` and to that set.
      EXPECT_EQ(registered->mode(), row.sync ? CommandMode::Sync
                                    : job    ? CommandMode::Job
                                             : CommandMode::Async);
    }
    EXPECT_EQ(found, 1);
  }
}

// Both mistakes, an unknown name and an argument type other than the registered one, throw when
// the body is set, long before a request could reach it. The second case uses a command that
// exists, so only the type can be the cause.
TEST(CommandTableTest, BodiesAreReplacedOnlyWithTheirOwnArguments) {
  CommandTable table;
  EXPECT_THROW(table.set_body<GetHwidArgs>(
                   "no_such_command", [](CommandContext&, GetHwidArgs) { return command_ok(); }),
               std::logic_error);
  EXPECT_THROW(table.set_body<GetHwidArgs>(
                   "ocr_image", [](CommandContext&, GetHwidArgs) { return command_ok(); }),
               std::logic_error);
}

TEST(CommandTableTest, EveryCommandRunsInItsModeAndRepliesOnce) {
  const CommandTable table = placeholder_table();
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    // A new context for each command keeps queued tasks and state from carrying over to the next
    // one.
    TestContext context;
    const Outcome outcome = call(table, context, row.name, json::parse(row.required_args));
    EXPECT_TRUE(outcome.handled);
    ASSERT_EQ(outcome.replies.size(), 1u);
    // Synchronous commands must have replied before `dispatch` returned and on this thread. The
    // others must have replied only once the worker ran, and from it. The thread ids can't
    // coincide, as this thread is still alive while the worker runs.
    if (row.sync) {
      ASSERT_EQ(outcome.before_return.size(), 1u);
      EXPECT_EQ(outcome.replies[0].thread, std::this_thread::get_id());
    } else {
      EXPECT_TRUE(outcome.before_return.empty());
      EXPECT_NE(outcome.replies[0].thread, std::this_thread::get_id());
    }
    if (std::string_view(row.name) == "set_close_to_tray") {
      EXPECT_TRUE(outcome.replies[0].ok);
      // A success without a value arrives as JSON null.
      EXPECT_EQ(outcome.replies[0].value, nullptr);
    } else {
      EXPECT_EQ(rejection(outcome), std::string(row.name) + " is not available in this build");
    }
  }
}

// Takes the complete arguments and removes one key at a time, so the error can only come from that
// key. For `save_image` this gives "invalid args `bytes` for command `save_image`: command
// save_image missing required key bytes". Commands without required arguments go through the loop
// without a check.
TEST(CommandTableTest, EachRequiredKeyIsRequired) {
  const CommandTable table = placeholder_table();
  for (const Row& row : rows()) {
    const json args = json::parse(row.required_args);
    for (const auto& [key, value] : args.items()) {
      SCOPED_TRACE(std::string(row.name) + " without " + key);
      // The key is erased from a copy, because `args` is being iterated.
      json fewer = args;
      fewer.erase(key);
      TestContext context;
      EXPECT_EQ(rejection(call(table, context, row.name, fewer)),
                "invalid args `" + key + "` for command `" + row.name + "`: command " + row.name +
                    " missing required key " + key);
    }
  }
}

TEST(CommandTableTest, NamesMatchExactly) {
  const CommandTable table = placeholder_table();
  // The names differ from real ones by case, a space, a hyphen, or a letter missing or added.
  // There is no trimming and no prefix match, and the empty name matches nothing either.
  for (const char* name : {"Get_hwid", "get_hwid ", " get_hwid", "get_hwi", "get_hwidx",
                           "SET_CLOSE_TO_TRAY", "set-close-to-tray", "start_Recording", ""}) {
    SCOPED_TRACE(name);
    TestContext context;
    Replies replies;
    // `enabled` is passed so that a loosely matched `SET_CLOSE_TO_TRAY` would find valid arguments
    // and succeed, not hide behind an argument error.
    EXPECT_FALSE(
        table.dispatch(context, request(name, json{{"enabled", true}}), replies.resolver()));
    // For an unknown name the table must leave everything alone: no task is queued and the
    // resolver is not called, so the answer is left to the caller.
    EXPECT_EQ(context.pending(), 0u);
    EXPECT_TRUE(replies.snapshot().empty());
  }
  // A name with a trailing NUL is a different name too.
  TestContext context;
  Replies replies;
  // The length 9 counts the eight letters and the NUL. Without it the string would end at the NUL
  // and equal the real name.
  EXPECT_FALSE(table.dispatch(context, request(std::string("get_hwid\0", 9), json::object()),
                              replies.resolver()));
  EXPECT_TRUE(replies.snapshot().empty());
}

TEST(CommandTableTest, SetCloseToTrayStoresOnlyAJsonBoolean) {
  const CommandTable table = placeholder_table();
  // One context serves all the steps, so their order matters: each expected flag depends on the
  // steps before it.
  TestContext context;
  struct Step {
    const char* args;
    const char* error;  // nullptr: replies null
    // After a rejected step this equals the previous value. The string "false" leaves the flag
    // true, which shows that a failed decode does not touch it.
    bool flag_after;
  };
  const Step steps[] = {
      {R"({"enabled": "true"})",
       R"(invalid args `enabled` for command `set_close_to_tray`: invalid type: string "true", expected a boolean)",
       false},
      {R"({"enabled": true})", nullptr, true},
      {R"({"enabled": "false"})",
       R"(invalid args `enabled` for command `set_close_to_tray`: invalid type: string "false", expected a boolean)",
       true},
      {R"({"enabled": null})",
       "invalid args `enabled` for command `set_close_to_tray`: invalid type: null, expected a "
       "boolean",
       true},
      {R"({"enabled": false})", nullptr, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args);
    const Outcome outcome = call(table, context, "set_close_to_tray", json::parse(step.args));
    ASSERT_EQ(outcome.replies.size(), 1u);
    if (step.error) {
      EXPECT_EQ(rejection(outcome), step.error);
    } else {
      // The command replies null whether it turns the flag on or off; the new value can only be
      // seen in the state.
      EXPECT_TRUE(outcome.replies[0].ok);
      EXPECT_EQ(outcome.replies[0].value, nullptr);
    }
    EXPECT_EQ(context.close_to_tray->enabled.load(), step.flag_after);
  }
}

// A wrongly cased key is ignored like any unknown key, so `monitorID` runs the body without a
// monitor. A bad value rejects the call and the body never starts, which the run counter confirms.
TEST(CommandTableTest, CaptureFullscreenMonitorIdIsAbsentOrAU32) {
  struct Case {
    const char* args;
    std::optional<std::uint32_t> monitor_id;
    const char* error;  // nullptr: the body runs with `monitor_id`
  };
  const Case cases[] = {
      {"{}", std::nullopt, nullptr},
      {R"({"monitorId": null})", std::nullopt, nullptr},
      {R"({"monitorID": 2})", std::nullopt, nullptr},
      {R"({"monitorId": 2})", 2u, nullptr},
      {R"({"monitorId": -1})", std::nullopt,
       "invalid args `monitorId` for command `capture_fullscreen`: invalid value: integer `-1`, "
       "expected u32"},
      {R"({"monitorId": 4294967296})", std::nullopt,
       "invalid args `monitorId` for command `capture_fullscreen`: invalid value: integer "
       "`4294967296`, expected u32"},
      {R"({"monitorId": 1.0})", std::nullopt,
       "invalid args `monitorId` for command `capture_fullscreen`: invalid type: floating point "
       "`1.0`, expected u32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int runs = 0;
    // Starts with a value that no case expects. Otherwise a body that stored `nullopt` would look
    // the same as a body that never ran.
    std::optional<std::uint32_t> seen = 99u;
    // The body captures this iteration's variables by reference, so the table is created anew for
    // each case.
    CommandTable table;
    table.set_body<CaptureFullscreenArgs>("capture_fullscreen",
                                          [&](CommandContext&, CaptureFullscreenArgs args) {
                                            ++runs;
                                            seen = args.monitor_id;
                                            return command_ok(bytes_result({1, 2, 3}));
                                          });
    TestContext context;
    const Outcome outcome = call(table, context, "capture_fullscreen", json::parse(c.args));
    ASSERT_EQ(outcome.replies.size(), 1u);
    if (c.error) {
      EXPECT_EQ(rejection(outcome), c.error);
      EXPECT_EQ(runs, 0);
    } else {
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(seen, c.monitor_id);
      EXPECT_TRUE(outcome.replies[0].ok);
      // Bytes returned by a body must arrive as a JSON binary value, not as an array of numbers.
      EXPECT_EQ(outcome.replies[0].value, json::binary({1, 2, 3}));
    }
  }
}

TEST(CommandTableTest, SaveImageRejectsBadBytesBeforeTheBody) {
  json long_256 = json::array();
  // Counts 0 to 99 but puts 256 at index 50, so the one bad element is in the middle of an
  // otherwise valid array.
  for (int i = 0; i < 100; ++i) long_256.push_back(i == 50 ? 256 : i);
  json long_float = json::array();
  for (int i = 0; i < 100; ++i) long_float.push_back(i == 50 ? json(3.5) : json(i));
  // The expected errors differ only after this part, which names the argument and the command.
  const std::string prefix = "invalid args `bytes` for command `save_image`: ";
  struct Case {
    json args;
    std::string error;  // "": the body runs
    // What the body should see; an explicit null and an absent `targetDir` both give `nullopt`.
    std::optional<std::string> target_dir;
  };
  const std::vector<Case> cases{
      {json{{"bytes", {1, 256}}}, prefix + "invalid value: integer `256`, expected u8", {}},
      {json{{"bytes", {1, 3.5}}}, prefix + "invalid type: floating point `3.5`, expected u8", {}},
      {json{{"bytes", long_256}}, prefix + "invalid value: integer `256`, expected u8", {}},
      {json{{"bytes", long_float}}, prefix + "invalid type: floating point `3.5`, expected u8", {}},
      {json{{"bytes", json::binary(std::vector<std::uint8_t>(64, 9))}, {"targetDir", nullptr}}, "",
       std::nullopt},
      {json{{"bytes", json::array({1})}}, "", std::nullopt},
      {json{{"bytes", json::array({1})}, {"targetDir", "/pics"}}, "", "/pics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    int runs = 0;
    // A starting value that no case expects, so it is clear that the body wrote the variable.
    std::optional<std::string> seen_dir = "unset";
    CommandTable table;
    table.set_body<SaveImageArgs>("save_image", [&](CommandContext&, SaveImageArgs args) {
      ++runs;
      seen_dir = args.target_dir;
      return command_ok("/pics/shot.png");
    });
    TestContext context;
    const Outcome outcome = call(table, context, "save_image", c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(rejection(outcome), c.error);
      EXPECT_EQ(runs, 0);
    } else {
      // Stops the test if the body did not run exactly once, since the directory checked next
      // would then mean nothing.
      ASSERT_EQ(runs, 1);
      EXPECT_EQ(seen_dir, c.target_dir);
      ASSERT_EQ(outcome.replies.size(), 1u);
      EXPECT_EQ(outcome.replies[0].value, "/pics/shot.png");
    }
  }
}

// Arguments are decoded in a fixed order that doesn't depend on their order in the JSON, and
// decoding ends at the first failure. With both `target` and `fps` wrong, only `target` is
// reported.
TEST(CommandTableTest, StartRecordingDecodesInTableOrder) {
  struct Case {
    const char* args;
    const char* error;  // nullptr: the body runs
    std::optional<std::uint64_t> fps;
  };
  const Case cases[] = {
      {R"({"id": "x", "fps": 30})",
       "invalid args `target` for command `start_recording`: command start_recording missing "
       "required key target",
       std::nullopt},
      {R"({"target": "screen", "fps": 30.5})",
       "invalid args `fps` for command `start_recording`: invalid type: floating point `30.5`, "
       "expected u64",
       std::nullopt},
      // `target` comes first, so its error wins over the bad `fps`.
      {R"({"target": 1, "fps": 30.5})",
       "invalid args `target` for command `start_recording`: invalid type: integer `1`, expected "
       "a string",
       std::nullopt},
      {R"({"target": "screen", "fps": null})", nullptr, std::nullopt},
      {R"({"target": "screen", "fps": 60})", nullptr, 60u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int runs = 0;
    // Preset to 1, which no case expects, so `nullopt` after the call must have come from the
    // body.
    std::optional<std::uint64_t> seen_fps = 1u;
    CommandTable table;
    table.set_body<StartRecordingArgs>("start_recording",
                                       [&](CommandContext&, StartRecordingArgs args) {
                                         ++runs;
                                         seen_fps = args.options.fps;
                                         return command_ok();
                                       });
    TestContext context;
    const Outcome outcome = call(table, context, "start_recording", json::parse(c.args));
    // Checked for the failing cases as well: an argument error of an asynchronous command is also
    // delivered only once its task runs, not during the dispatch.
    EXPECT_TRUE(outcome.before_return.empty());
    if (c.error) {
      EXPECT_EQ(rejection(outcome), c.error);
      EXPECT_EQ(runs, 0);
    } else {
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(seen_fps, c.fps);
    }
  }
}

// Each case has at least two things wrong, and `key` is the one that must be reported. In the
// third, `editList` and `outputFormat` have wrong types and `outputPath` is absent, so an error
// for `editList` proves that it is decoded before both. In the `save_project` case, `media`
// likewise comes before the absent `manifestName`.
TEST(CommandTableTest, OnlyTheFirstFailingArgumentIsReported) {
  const struct {
    const char* command;
    const char* args;
    const char* key;
  } cases[] = {
      {"mix_audio_tracks_for_export", R"({"videoPath": 1, "includeMic": "no"})", "videoPath"},
      {"mix_audio_tracks_for_export",
       R"({"videoPath": "v", "audioSystemPath": "s", "audioMicPath": "m", "includeSystem": true,
           "includeMic": true, "sysVolume": "x", "editList": 3})",
       "sysVolume"},
      {"mix_audio_tracks_for_export",
       R"({"videoPath": "v", "audioSystemPath": "s", "audioMicPath": "m", "includeSystem": true,
           "includeMic": true, "editList": 3, "outputFormat": 1})",
       "editList"},
      {"save_project", R"({"dir": "d", "media": [], "projectJson": 1})", "media"},
      {"export_video_as_gif", R"({"videoPath": "v", "outputPath": "o", "fps": -1, "width": -1})",
       "fps"},
      {"get_video_thumbnails", R"({"path": "v", "count": 1.5, "thumbWidth": "x"})", "count"},
      {"flatten_voiceover", R"({"clips": [{}], "outDuration": "x"})", "clips"},
  };
  const CommandTable table = placeholder_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TestContext context;
    const std::string error = rejection(call(table, context, c.command, json::parse(c.args)));
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(error.rfind(
                  "invalid args `" + std::string(c.key) + "` for command `" + c.command + "`: ", 0),
              0u)
        << error;
  }
}

// The values within a call are chosen to differ where types allow it, so that two swapped fields
// show up as a failure. This guards the link between a JSON key and its struct member, which the
// compiler can't check for members of the same type.
TEST(CommandTableTest, EveryArgumentReachesItsField) {
  CommandTable table;
  // These stay empty until the matching body has run, so the assertion after each call also proves
  // that decoding succeeded.
  std::optional<StartRecordingArgs> recording;
  std::optional<MixAudioTracksForExportArgs> mix;
  std::optional<ExportVideoAsGifArgs> gif;
  std::optional<DeleteVideoFilesArgs> deletion;
  std::optional<SaveProjectArgs> project;
  std::optional<GetVideoThumbnailsArgs> thumbnails;
  std::optional<StartAudioPreviewArgs> preview;
  std::optional<StartVoiceoverRecordingArgs> voiceover;
  table.set_body<StartRecordingArgs>("start_recording", [&](CommandContext&, StartRecordingArgs a) {
    // The arguments are copied out because the parameter is gone once the body returns, and the
    // checks happen after that.
    recording = a;
    return command_ok();
  });
  table.set_body<MixAudioTracksForExportArgs>("mix_audio_tracks_for_export",
                                              [&](CommandContext&, MixAudioTracksForExportArgs a) {
                                                mix = a;
                                                return command_ok();
                                              });
  table.set_body<ExportVideoAsGifArgs>("export_video_as_gif",
                                       [&](CommandContext&, ExportVideoAsGifArgs a) {
                                         gif = a;
                                         return command_ok();
                                       });
  table.set_body<DeleteVideoFilesArgs>("delete_video_files",
                                       [&](CommandContext&, DeleteVideoFilesArgs a) {
                                         deletion = a;
                                         return command_ok();
                                       });
  table.set_body<SaveProjectArgs>("save_project", [&](CommandContext&, SaveProjectArgs a) {
    project = a;
    return command_ok();
  });
  table.set_body<GetVideoThumbnailsArgs>("get_video_thumbnails",
                                         [&](CommandContext&, GetVideoThumbnailsArgs a) {
                                           thumbnails = a;
                                           return command_ok();
                                         });
  table.set_body<StartAudioPreviewArgs>("start_audio_preview",
                                        [&](CommandContext&, StartAudioPreviewArgs a) {
                                          preview = a;
                                          return command_ok();
                                        });
  table.set_body<StartVoiceoverRecordingArgs>("start_voiceover_recording",
                                              [&](CommandContext&, StartVoiceoverRecordingArgs a) {
                                                voiceover = a;
                                                return command_ok();
                                              });
  TestContext context;

  call(table, context, "start_recording", json::parse(R"({
      "target": "window", "id": "0x42", "fps": 24, "warmup": true, "micDevice": "mic",
      "enableMic": false, "enableSys": true, "captureCursor": false, "webcamDevice": "cam",
      "enableWebcam": true, "videoCodec": "h264", "videoOutputDir": "/videos"})"));
  ASSERT_TRUE(recording);
  // The state isn't part of the JSON; it is taken from the context's managed state while the
  // arguments are decoded.
  EXPECT_NE(recording->state, nullptr);
  EXPECT_EQ(recording->options.target, "window");
  EXPECT_EQ(recording->options.id, "0x42");
  EXPECT_EQ(recording->options.fps, 24u);
  EXPECT_EQ(recording->options.warmup, true);
  EXPECT_EQ(recording->options.mic_device, "mic");
  EXPECT_EQ(recording->options.enable_mic, false);
  EXPECT_EQ(recording->options.enable_sys, true);
  EXPECT_EQ(recording->options.capture_cursor, false);
  EXPECT_EQ(recording->options.webcam_device, "cam");
  EXPECT_EQ(recording->options.enable_webcam, true);
  EXPECT_EQ(recording->options.video_codec, "h264");
  EXPECT_EQ(recording->options.video_output_dir, "/videos");

  // The nine numeric options run from 0.1 to 0.9 in key order, so a mixed-up pair can be read off
  // the failure. Exact comparison works because the JSON text and the C++ literal give the same
  // double.
  call(table, context, "mix_audio_tracks_for_export", json::parse(R"({
      "videoPath": "v.mp4", "audioSystemPath": "sys.wav", "audioMicPath": "mic.wav",
      "includeSystem": true, "includeMic": false, "sysVolume": 0.1, "micVolume": 0.2,
      "micOffset": 0.3, "trimStart": 0.4, "trimEnd": 0.5, "musicPath": "m.mp3",
      "musicVolume": 0.6, "musicOffset": 0.7, "voPath": "vo.wav", "voVolume": 0.8,
      "cardPath": "card.wav", "cardVolume": 0.9, "editList": [{"kind": "hold", "duration": 2}],
      "outputPath": "out.webm", "outputFormat": "webm"})"));
  ASSERT_TRUE(mix);
  EXPECT_EQ(mix->video_path, "v.mp4");
  EXPECT_EQ(mix->audio_system_path, "sys.wav");
  EXPECT_EQ(mix->audio_mic_path, "mic.wav");
  EXPECT_TRUE(mix->include_system);
  EXPECT_FALSE(mix->include_mic);
  EXPECT_EQ(mix->sys_volume, 0.1);
  EXPECT_EQ(mix->mic_volume, 0.2);
  EXPECT_EQ(mix->mic_offset, 0.3);
  EXPECT_EQ(mix->trim_start, 0.4);
  EXPECT_EQ(mix->trim_end, 0.5);
  EXPECT_EQ(mix->music_path, "m.mp3");
  EXPECT_EQ(mix->music_volume, 0.6);
  EXPECT_EQ(mix->music_offset, 0.7);
  EXPECT_EQ(mix->vo_path, "vo.wav");
  EXPECT_EQ(mix->vo_volume, 0.8);
  EXPECT_EQ(mix->card_path, "card.wav");
  EXPECT_EQ(mix->card_volume, 0.9);
  // The edit list goes through the segment decoder too, so the tagged object arrives as a
  // HoldSegment with a duration of 2.
  EXPECT_EQ(mix->edit_list, std::vector<EditSegment>{HoldSegment{2}});
  EXPECT_EQ(mix->output_path, "out.webm");
  EXPECT_EQ(mix->output_format, "webm");

  call(table, context, "export_video_as_gif", json::parse(R"({"videoPath": "v", "outputPath": "o",
      "fps": 12, "width": 480, "trimStart": 1.5, "trimEnd": 9})"));
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->video_path, "v");
  EXPECT_EQ(gif->output_path, "o");
  EXPECT_EQ(gif->fps, 12u);
  EXPECT_EQ(gif->width, 480u);
  EXPECT_EQ(gif->trim_start, 1.5);
  EXPECT_EQ(gif->trim_end, 9.0);

  call(table, context, "delete_video_files", json::parse(R"({"videoPath": "v",
      "audioSystemPath": "s", "audioMicPath": "m", "trackingPath": "t"})"));
  ASSERT_TRUE(deletion);
  EXPECT_EQ(deletion->video_path, "v");
  EXPECT_EQ(deletion->audio_system_path, "s");
  EXPECT_EQ(deletion->audio_mic_path, "m");
  EXPECT_EQ(deletion->tracking_path, "t");

  call(table, context, "save_project", json::parse(R"({"dir": "/p", "media": {"a.mp4": "/x.mp4"},
      "manifestName": "p.lqp", "projectJson": "{}"})"));
  ASSERT_TRUE(project);
  EXPECT_EQ(project->dir, "/p");
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma between the braces.
  EXPECT_EQ(project->media, (TextMap{{"a.mp4", "/x.mp4"}}));
  EXPECT_EQ(project->manifest_name, "p.lqp");
  EXPECT_EQ(project->project_json, "{}");

  call(table, context, "get_video_thumbnails",
       json::parse(R"({"path": "v", "count": 8, "thumbWidth": 200})"));
  ASSERT_TRUE(thumbnails);
  EXPECT_EQ(thumbnails->path, "v");
  EXPECT_EQ(thumbnails->count, 8u);
  EXPECT_EQ(thumbnails->thumb_width, 200u);

  call(table, context, "start_audio_preview", json::parse(R"({"deviceName": "usb"})"));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->device_name, "usb");
  // A different device name from the preview call just before, so the two commands can't be
  // confused.
  call(table, context, "start_voiceover_recording", json::parse(R"({"deviceName": "usb2"})"));
  ASSERT_TRUE(voiceover);
  EXPECT_NE(voiceover->state, nullptr);
  EXPECT_EQ(voiceover->device_name, "usb2");
}

TEST(CommandTableTest, RawBodyFailsOnlyCommandsWithJsonArguments) {
  const CommandTable table = placeholder_table();
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const json args = json::parse(row.required_args);
    TestContext context;
    const std::string error = rejection(call(table, context, raw_request(row.name)));
    // Commands without JSON arguments ignore the raw body and run. The three named here have no
    // required key, but they do read an optional one, and that is enough for a raw body to fail
    // them.
    if (args.empty() && std::string_view(row.name) != "capture_fullscreen" &&
        std::string_view(row.name) != "start_audio_preview" &&
        std::string_view(row.name) != "start_voiceover_recording") {
      EXPECT_EQ(error, std::string(row.name) + " is not available in this build");
    } else {
      // The first JSON argument reports the raw body.
      EXPECT_NE(error.find("expected a value for key"), std::string::npos) << error;
      EXPECT_NE(error.find("but the IPC call used a bytes payload"), std::string::npos) << error;
    }
  }
  TestContext context;
  EXPECT_EQ(rejection(call(table, context, raw_request("save_image"))),
            "invalid args `bytes` for command `save_image`: command save_image expected a value "
            "for key bytes but the IPC call used a bytes payload");
  // The key is optional, yet the call is rejected: a raw body can't say whether the value was
  // meant to be absent.
  EXPECT_EQ(rejection(call(table, context, raw_request("capture_fullscreen"))),
            "invalid args `monitorId` for command `capture_fullscreen`: command capture_fullscreen "
            "expected a value for key monitorId but the IPC call used a bytes payload");
}

// Covers a body's possible results: an object with binary values inside, an error text, a number
// and a string. The table may not convert or reword them, so the nested bytes must still be binary
// when they arrive.
TEST(CommandTableTest, BodyOutcomesGoBackUnchanged) {
  CommandTable table;
  table.set_body<GetMonitorPreviewsArgs>(
      "get_monitor_previews", [](CommandContext&, GetMonitorPreviewsArgs) {
        return command_ok(json{{"1", json::binary({0xff, 0xd8})}, {"42", json::binary({0xff})}});
      });
  table.set_body<ReadTrackingDataArgs>(
      "read_tracking_data", [](CommandContext&, ReadTrackingDataArgs args) {
        return command_error("Failed to read tracking file: " + args.path);
      });
  table.set_body<StopVoiceoverRecordingArgs>(
      "stop_voiceover_recording",
      [](CommandContext&, StopVoiceoverRecordingArgs) { return command_ok(2.5); });
  table.set_body<GetHwidArgs>("get_hwid",
                              [](CommandContext&, GetHwidArgs) { return command_ok("abc123"); });
  TestContext context;

  Outcome previews = call(table, context, "get_monitor_previews", json::object());
  ASSERT_EQ(previews.replies.size(), 1u);
  EXPECT_TRUE(previews.replies[0].ok);
  // Parenthesized because the commas inside the braces would otherwise separate macro arguments.
  EXPECT_EQ(previews.replies[0].value,
            (json{{"1", json::binary({0xff, 0xd8})}, {"42", json::binary({0xff})}}));

  EXPECT_EQ(rejection(call(table, context, "read_tracking_data", json{{"path", "/t.json"}})),
            "Failed to read tracking file: /t.json");

  Outcome stopped = call(table, context, "stop_voiceover_recording", json{{"outPath", "vo.wav"}});
  ASSERT_EQ(stopped.replies.size(), 1u);
  EXPECT_EQ(stopped.replies[0].value, 2.5);

  Outcome hwid = call(table, context, "get_hwid", json::object());
  ASSERT_EQ(hwid.replies.size(), 1u);
  EXPECT_TRUE(hwid.replies[0].ok);
  EXPECT_EQ(hwid.replies[0].value, "abc123");
}

TEST(CommandTableTest, MissingStateIsReportedBeforeLaterArguments) {
  const CommandTable table = placeholder_table();
  TestContext context(/*with_voice_state=*/false);
  // `outPath` is absent as well, but the state is resolved first and its error ends the decoding.
  // The state is reported in the same form as an argument, under the name `state`.
  EXPECT_EQ(rejection(call(table, context, "stop_voiceover_recording", json::object())),
            "invalid args `state` for command `stop_voiceover_recording`: state is not managed");
}

TEST(CommandTableTest, AsyncRequestIsMovedIntoItsTask) {
  std::string seen;
  CommandTable table;
  table.set_body<GetVideoInfoArgs>("get_video_info", [&](CommandContext&, GetVideoInfoArgs args) {
    seen = args.path;
    return command_ok(json{{"duration", 1.0}});
  });
  TestContext context;
  Replies replies;
  shell::InvokeRequest req = request("get_video_info", json{{"path", "/v.mp4"}});
  // Moving the request selects the path where the task owns it. A task that only referred to the
  // caller's object would dangle or read changed data.
  ASSERT_TRUE(table.dispatch(context, std::move(req), replies.resolver()));
  EXPECT_TRUE(replies.snapshot().empty());
  EXPECT_EQ(context.pending(), 1u);
  // Overwritten while the task is still waiting. If the task looked at this object it would find
  // neither the command nor the path, and the check on `seen` below would fail.
  req = request("other", json::object());  // the caller's request is free again
  context.run_pending_on_worker();
  EXPECT_EQ(seen, "/v.mp4");
  ASSERT_EQ(replies.snapshot().size(), 1u);
  EXPECT_TRUE(replies.snapshot()[0].ok);
}

// A body that throws, on the calling thread or on a worker, rejects its call with a plain text;
// the exception neither leaves the table nor shows its own wording.
TEST(CommandTableTest, ThrowingBodiesRejectTheirCall) {
  CommandTable table;
  // The return type is written out because a lambda that only throws would be deduced to return
  // void, which is not a CommandResult.
  table.set_body<GetHwidArgs>("get_hwid", [](CommandContext&, GetHwidArgs) -> CommandResult {
    throw json::type_error::create(302, "type must be string, but is null", nullptr);
  });
  table.set_body<GetVideoInfoArgs>("get_video_info",
                                   [](CommandContext&, GetVideoInfoArgs) -> CommandResult {
                                     throw std::runtime_error("worker failure");
                                   });
  // Throws an int, which has no base class, so a handler for `std::exception` alone would let it
  // through. The table has to catch any type.
  table.set_body<ReadTrackingDataArgs>(
      "read_tracking_data",
      [](CommandContext&, ReadTrackingDataArgs) -> CommandResult { throw 42; });
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"get_hwid", json::object()},
      {"get_video_info", json{{"path", "/v.mp4"}}},
      {"read_tracking_data", json{{"path", "/t.json"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    TestContext context;
    Outcome outcome;
    // This only sees exceptions thrown on the calling thread, as by `get_hwid`. For the other two
    // commands, which run on the worker, an escaping exception would end the process, so reaching
    // the next line is part of the check.
    ASSERT_NO_THROW(outcome = call(table, context, c.command, c.args));
    EXPECT_TRUE(outcome.handled);
    // All three failures give the same sentence apart from the command name, so nothing of the
    // JSON library's message or of "worker failure" gets through to the caller.
    EXPECT_EQ(rejection(outcome), "Command " + std::string(c.command) + " failed unexpectedly");
  }
}

}  // namespace
}  // namespace lumaquill
