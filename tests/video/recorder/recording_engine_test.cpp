#include "video/recorder/recording_engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "scoped_env.h"
#include "temp_folder.h"
#include "tracking/recording_console.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::RecordingConsole;
using testing::TempFolder;

struct Emitted {
  std::string event;
  json payload;
};

// The application as the recorder sees it, keeping what it was asked to do.
class FakeHost final : public RecorderHost {
 public:
  explicit FakeHost(std::filesystem::path videos) : videos_(std::move(videos)) {}

  void emit(const std::string& event, const json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({event, payload});
      changed_.notify_all();
    }
    if (on_emit) on_emit(event, payload);
  }
  // Runs in the emitting thread as each event goes out, as a page reacting to it would.
  std::function<void(const std::string&, const json&)> on_emit;
  void open_recording_windows(const platform::ResolvedTarget& target,
                              std::stop_token ended) override {
    std::lock_guard lock(mutex_);
    windows_target = target;
    windows_ended = std::move(ended);
    ++opened;
  }
  void show_controls_window() override { ++shown; }
  void close_recording_windows() override { ++closed; }
  Console& console() override { return console_; }
  std::filesystem::path videos_folder() override { return videos_; }

  // The session's events; the microphone's level reports come and go with the sound.
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e.event != "mic-level") out.push_back(e.event);
    }
    return out;
  }
  std::optional<json> last(const std::string& event) {
    std::lock_guard lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->event == event) return it->payload;
    }
    return std::nullopt;
  }
  // Waits for the `n`th event of that name.
  bool wait_for(const std::string& event, std::size_t n = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      return static_cast<std::size_t>(std::count_if(
                 events_.begin(), events_.end(), [&](auto& e) { return e.event == event; })) >= n;
    });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  std::vector<std::string> out() { return console_.out_lines(); }

  std::atomic<int> opened{0}, shown{0}, closed{0};
  // What the recording windows were told of the last start.
  std::optional<platform::ResolvedTarget> windows_target;
  std::stop_token windows_ended;

 private:
  std::filesystem::path videos_;
  RecordingConsole console_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Emitted> events_;
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Waits for a state of the recorder's workers, never for a fixed time.
template <class F>
bool eventually(F&& ready) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Recorder {
  explicit Recorder(platform::SyntheticSourceOptions source = {64, 36, std::nullopt},
                    platform::CountingEncoderOptions encoder = {})
      : Recorder(platform::make_synthetic_frame_sources(source),
                 platform::make_counting_encoder(encoder)) {}
  Recorder(std::shared_ptr<platform::FrameSources> sources, platform::EncoderFactory encoder,
           std::shared_ptr<platform::InputHooks> hooks = nullptr)
      : host(std::make_shared<FakeHost>(videos.path())),
        state(RecorderBackends{.frame_sources = std::move(sources),
                               .make_encoder = std::move(encoder),
                               .audio_captures = platform::make_fake_audio_captures({}),
                               .clock = platform::make_steady_clock(),
                               .input_hooks = std::move(hooks)}) {
    state.attach(host);
  }
  ~Recorder() { stop_video_record(state); }

  StartOptions options(std::optional<bool> warmup = std::nullopt) {
    StartOptions o;
    o.target = "screen";
    o.fps = 30;
    o.warmup = warmup;
    o.video_output_dir = (out.path() / "rec").string();
    return o;
  }
  std::uint64_t encoded() {
    const auto run = state.recording();
    return run && run->encoder ? run->encoder->progress() : 0;
  }
  std::vector<std::filesystem::path> files() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(out.path() / "rec", ec)) {
      found.push_back(entry.path());
    }
    return found;
  }

  TempFolder videos{"lq-videos"};
  TempFolder out{"lq-rec"};
  std::shared_ptr<FakeHost> host;
  VideoRecorderState state;
};

json read_json(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in);
}

TEST(RecordingEngineTest, RatesAndIntervals) {
  struct Case {
    std::optional<std::uint64_t> fps;
    std::uint64_t effective;
    std::chrono::microseconds interval;
  };
  const std::vector<Case> cases{
      {std::nullopt, 30, 33'333us}, {0, 1, 1'000'000us}, {1, 1, 1'000'000us}, {7, 7, 142'857us},
      {60, 60, 16'666us},           {120, 120, 8'333us}, {121, 120, 8'333us}, {1000, 120, 8'333us},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effective_fps(c.fps), c.effective);
    EXPECT_EQ(frame_interval(effective_fps(c.fps)), c.interval);
  }
}

// The start's defaults fill in what the options leave out, and what they give is kept.
TEST(RecordingEngineTest, TheSettingsOfAStart) {
  struct Case {
    const char* what;
    StartOptions options;
    platform::RecordingSettings settings;
  };
  const std::vector<Case> cases{
      {"nothing given",
       {.target = "screen"},
       {.fps = 30, .cursor = true, .system_sound = true, .microphone = true}},
      {"everything given",
       {.target = "screen",
        .fps = 500,
        .mic_device = "USB Mic",
        .enable_mic = false,
        .enable_sys = false,
        .capture_cursor = false,
        .video_codec = "h264_vaapi"},
       {.fps = 120,
        .video_codec = "h264_vaapi",
        .cursor = false,
        .system_sound = false,
        .microphone = false,
        .mic_device = "USB Mic"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(recording_settings(c.options), c.settings);
  }
}

// Warm-up, confirm, pause, resume, stop: frames only while recording, as many as its active
// time holds, and the events in the order the UI relies on.
TEST(RecordingEngineTest, TheWholeFlow) {
  Recorder r;
  ASSERT_TRUE(start_video_record(r.state, r.options(true)));
  ASSERT_TRUE(r.host->wait_for("video-status"));
  EXPECT_EQ(*r.host->last("video-status"), (json{{"status", "recording"}, {"duration_sec", 0}}));
  EXPECT_EQ(r.host->opened.load(), 1);
  const auto run = r.state.recording();
  ASSERT_TRUE(run);
  // The settings of the start, with the size the target asks for.
  EXPECT_EQ(run->settings.fps, 30u);
  EXPECT_EQ(run->settings.width, 64u);
  EXPECT_EQ(run->settings.height, 36u);
  // The windows go around what the capture records, and belong to this recording.
  EXPECT_EQ(r.host->windows_target, run->target);
  EXPECT_FALSE(r.host->windows_ended.stop_requested());
  ASSERT_TRUE(eventually([&] { return run->size.get().has_value(); }));
  EXPECT_EQ(*run->size.get(), (FrameSize{64, 36}));
  EXPECT_EQ(run->counts.sent.load(), 0u);  // warm-up: nothing goes out

  ASSERT_TRUE(confirm_video_record(r.state));
  EXPECT_EQ(r.host->shown.load(), 1);
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 10; }));
  ASSERT_TRUE(pause_video_record(r.state));
  const auto at_pause = run->counts.sent.load();
  ASSERT_TRUE(eventually([&] { return run->clock.snapshot().paused_at.has_value(); }));
  std::this_thread::sleep_for(300ms);  // a paused stretch: nothing may go out during it
  EXPECT_LE(run->counts.sent.load(), at_pause + 1);
  ASSERT_TRUE(resume_video_record(r.state));
  ASSERT_TRUE(eventually([&] { return r.encoded() >= at_pause + 10; }));

  const auto before = run->clock.snapshot().active(std::chrono::steady_clock::now());
  stop_video_record(r.state);
  const auto after = run->clock.snapshot().active(std::chrono::steady_clock::now());
  EXPECT_EQ(r.state.phase(), RecorderPhase::Idle);
  EXPECT_EQ(r.host->names(),
            (std::vector<std::string>{"video-status", "video-session-ready", "video-status"}));
  const json session = *r.host->last("video-session-ready");
  EXPECT_EQ(session["fps"], 30);
  EXPECT_EQ(session["droppedFrames"], 0);
  EXPECT_EQ(session["frames"], run->counts.sent.load());
  EXPECT_EQ(session["audioSystemPath"], "");  // no audio was written
  EXPECT_EQ(session["webcamPath"], "");
  const json video = read_json(session["videoPath"]);
  const auto frames = video["frames"].get<std::uint64_t>();
  EXPECT_EQ(frames, run->counts.sent.load());
  EXPECT_EQ(video["wrongSize"], 0);
  // One frame per tick of active time (the stop lands somewhere between the two readings).
  const auto ticks = [](Nanos t) {
    return static_cast<std::uint64_t>(t.count() * 30 / 1'000'000'000);
  };
  // A little slack below: a pacer thread the scheduler holds back at the stop sends fewer.
  EXPECT_GE(frames + 3, ticks(*before));
  EXPECT_LE(frames, ticks(*after) + 1);
  const json tracking = read_json(session["trackingPath"]);
  EXPECT_EQ(tracking["captureContext"],
            (json{{"offsetX", 0}, {"offsetY", 0}, {"width", 64}, {"height", 36}}));
  for (const char* line :
       {"Recording confirmed/unpaused\n", "Recording paused\n", "Recording resumed\n",
        "Stopping video record\n", "Pacing thread started for 64x36 @ 30 FPS\n"}) {
    EXPECT_TRUE(has(r.host->out(), line)) << line;
  }
  EXPECT_GE(r.host->closed.load(), 1);
  EXPECT_TRUE(r.host->windows_ended.stop_requested());

  // The record is announced once: a later stop only says "stopped", at once.
  r.host->clear();
  stop_video_record(r.state);
  EXPECT_EQ(r.host->names(), (std::vector<std::string>{"video-status"}));
}

// Hooks as slow to open as the X server's on a busy machine: they return once `ready` holds,
// or after two seconds when it cannot hold before they have opened.
class SlowHooks final : public platform::InputHooks {
 public:
  Result<void> start(platform::InputCallback) override {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    return Ok{};
  }
  std::function<bool()> ready;
};

// The first frame came while the hooks were still opening: the pacer's start found no tracking
// writer, and nothing of the recording was tracked.
TEST(RecordingEngineTest, TrackingIsArmedWhenTheHooksOpenAfterTheFirstFrame) {
  auto hooks = std::make_shared<SlowHooks>();
  Recorder r(platform::make_synthetic_frame_sources({64, 36, std::nullopt}),
             platform::make_counting_encoder({}), hooks);
  hooks->ready = [&r] {
    const auto lines = r.host->out();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("Pacing thread started");
    });
  };
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 5; }));
  EXPECT_TRUE(r.state.input_tracker().armed());
}

TEST(RecordingEngineTest, CommandsThatNeedARecording) {
  Recorder r;
  for (auto* command : {&pause_video_record, &resume_video_record, &confirm_video_record}) {
    const auto answer = (*command)(r.state);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Not recording");
  }
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  const auto again = start_video_record(r.state, r.options());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Already recording");
}

TEST(RecordingEngineTest, TheStartsConsoleLines) {
  Recorder r;
  auto o = r.options(true);
  o.id = "say \"hi\"";
  o.fps = 500;
  o.enable_mic = false;
  ASSERT_TRUE(start_video_record(r.state, o));
  const auto out = r.host->out();
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0],
            "start_video_record called with: target=screen, id=Some(\"say \\\"hi\\\"\"), "
            "fps=Some(500), mic=None, enable_mic=Some(false), enable_sys=None, "
            "capture_cursor=None, webcam=None, enable_webcam=None, codec=None\n");
  EXPECT_EQ(out[1], "Config: do_mic=false, do_sys=true, do_cursor=true\n");
  EXPECT_EQ(out[2], "Initial paused state: true\n");
  EXPECT_EQ(out[3],
            "Starting video record: target=screen, id=Some(\"say \\\"hi\\\"\"), fps=120, "
            "warmup=true\n");
  EXPECT_EQ(out[4], "Capture context: offset=(0, 0), size=64x36\n");
  const std::string recording_to =
      "Recording to: " + (r.out.path() / "rec").string() + "/recording_";
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string& line) {
    return line.starts_with(recording_to) && line.ends_with(".mp4\n");
  }));

  // A second start prints only its first line and changes nothing. The recording's own threads
  // may print meanwhile (the pacer's start), so only the lines of a start are counted.
  const auto starts = [&] {
    const auto lines = r.host->out();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("start_video_record called with") || line.starts_with("Config: ") ||
             line.starts_with("Starting video record");
    });
  };
  const auto starts_before = starts();
  const auto events_before = r.host->names().size();
  EXPECT_FALSE(start_video_record(r.state, r.options()));
  EXPECT_EQ(starts(), starts_before + 1);
  EXPECT_EQ(r.host->names().size(), events_before);
  EXPECT_EQ(r.state.phase(), RecorderPhase::Recording);
}

// A start that fails leaves nothing running, and the next one works.
TEST(RecordingEngineTest, AFailedStartThenAGoodOne) {
  Recorder r;
  const std::string blocker = (r.out.path() / "file").string();
  std::ofstream(blocker) << "x";
  struct Case {
    std::string dir;
    std::string error;
  };
  const std::vector<Case> cases{
      {blocker + "/rec", "Failed to create Lumaquill directory"},
      {"relative/rec", "The output folder must be an absolute path: relative/rec"},
  };
  for (const Case& c : cases) {
    auto o = r.options();
    o.video_output_dir = c.dir;
    const auto answer = start_video_record(r.state, o);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(r.state.phase(), RecorderPhase::Idle);
  }
  EXPECT_TRUE(r.host->names().empty());
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 3; }));
  stop_video_record(r.state);
  EXPECT_TRUE(r.host->last("video-session-ready"));
}

// Where nothing can capture or encode, the null backends refuse the start with why, before
// anything is made or announced.
TEST(RecordingEngineTest, TheNullBackendsRefuseTheStart) {
  const std::string why = "Screen recording is not available in this build";
  struct Case {
    const char* what;
    bool sources;
    bool encoder;
  };
  const std::vector<Case> cases{
      {"no encoder", true, false}, {"no capture", false, true}, {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r(
        c.sources ? platform::make_synthetic_frame_sources({64, 36, std::nullopt})
                  : platform::make_refusing_frame_sources(why),
        c.encoder ? platform::make_counting_encoder({}) : platform::make_refusing_encoder(why));
    const auto answer = start_video_record(r.state, r.options());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), why);
    EXPECT_EQ(r.state.phase(), RecorderPhase::Idle);
    EXPECT_TRUE(r.host->names().empty());
    EXPECT_EQ(r.host->opened.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(r.out.path() / "rec"));
  }
}

// The output folder is walked as every command's path is: neither a link nor ".." takes the
// recording, or a folder made for it, into a protected folder.
TEST(RecordingEngineTest, AnOutputFolderInAProtectedFolderIsRefusedAndNotMade) {
  Recorder r;
  const std::filesystem::path home = r.out.path() / "home";
  std::filesystem::create_directories(home / ".ssh");
  std::filesystem::create_directory_symlink(home / ".ssh", r.out.path() / "keys");
  const testing::ScopedEnv home_env("HOME", home.string());
  const std::string cases[] = {
      (home / ".ssh" / "new" / "deeper").string(),
      (r.out.path() / "keys" / "new").string(),
      (r.out.path() / "x" / ".." / "keys").string(),
  };
  for (const std::string& dir : cases) {
    SCOPED_TRACE(dir);
    auto o = r.options();
    o.video_output_dir = dir;
    const auto answer = start_video_record(r.state, o);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "forbidden path: " + dir);
    EXPECT_EQ(r.state.phase(), RecorderPhase::Idle);
  }
  EXPECT_TRUE(std::filesystem::is_empty(home / ".ssh"));
  EXPECT_FALSE(std::filesystem::exists(r.out.path() / "x"));
  EXPECT_TRUE(r.host->names().empty());
}

// A worker that cannot go on ends the recording by itself: the error, then "stopped", no
// session; the next start works.
TEST(RecordingEngineTest, AWorkerFailureEndsTheSession) {
  struct Case {
    const char* what;
    platform::SyntheticSourceOptions source;
    platform::CountingEncoderOptions encoder;
    std::string error;
  };
  const std::vector<Case> cases{
      {"capture", {64, 36, 8}, {}, "Capture error: the synthetic capture failed after 8 frames"},
      {"encoder",
       {64, 36, std::nullopt},
       {.fail_after = 5},
       "the counting encoder failed after 5 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r(c.source, c.encoder);
    ASSERT_TRUE(start_video_record(r.state, r.options()));
    ASSERT_TRUE(r.host->wait_for("video-status", 2));
    EXPECT_EQ(r.host->names(),
              (std::vector<std::string>{"video-status", "video-error", "video-status"}));
    EXPECT_EQ(*r.host->last("video-error"), (json{{"error", c.error}}));
    EXPECT_EQ(r.host->last("video-status")->at("status"), "stopped");
    ASSERT_TRUE(eventually([&] { return r.state.phase() == RecorderPhase::Idle; }));
    EXPECT_TRUE(start_video_record(r.state, r.options()));
  }
}

// An encoder slower than the rate: ticks are dropped rather than queued without end, and the
// session says how many; each dropped tick repeats the last picture, so the video has a frame
// for every tick and keeps the length of its sound.
TEST(RecordingEngineTest, ASlowEncoderCostsFramesNotMemory) {
  Recorder r({640, 360, std::nullopt}, {.frame_cost = 100ms});
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  const auto run = r.state.recording();
  ASSERT_TRUE(eventually([&] { return run->counts.dropped.load() >= 10; }));
  EXPECT_LE(run->queue.queued_bytes(), frame_queue_capacity({640, 360}, 30));
  stop_video_record(r.state);
  const json session = *r.host->last("video-session-ready");
  EXPECT_EQ(session["droppedFrames"], run->counts.dropped.load());
  // The session says of how many: every tick, sent or dropped.
  EXPECT_EQ(session["frames"], run->counts.sent.load() + run->counts.dropped.load());
  EXPECT_EQ(read_json(session["videoPath"])["frames"], session["frames"]);
}

// A webcam this build cannot open: the recording goes on without it, and the session names no
// webcam file.
TEST(RecordingEngineTest, AWebcamThatCannotStart) {
  Recorder r;
  auto o = r.options();
  o.enable_webcam = true;
  o.webcam_device = "0";
  ASSERT_TRUE(start_video_record(r.state, o));
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 3; }));
  stop_video_record(r.state);
  EXPECT_EQ(r.host->names(), (std::vector<std::string>{"webcam-error", "video-status",
                                                       "video-session-ready", "video-status"}));
  EXPECT_EQ(r.host->last("webcam-error")->at("error"),
            "Webcam error: webcam capture is not available in this build");
  EXPECT_EQ(r.host->last("video-session-ready")->at("webcamPath"), "");
}

// A stop in the warm-up is a cancel: no session, no files, no error.
TEST(RecordingEngineTest, AStopInTheWarmUpCancels) {
  Recorder r;
  ASSERT_TRUE(start_video_record(r.state, r.options(true)));
  const auto run = r.state.recording();
  ASSERT_TRUE(eventually([&] { return run->size.get().has_value(); }));
  stop_video_record(r.state);
  EXPECT_EQ(r.host->names(), (std::vector<std::string>{"video-status", "video-status"}));
  EXPECT_TRUE(r.files().empty());
}

// A resume that ends the warm-up brings up the controls, as a confirm does.
TEST(RecordingEngineTest, AResumeInTheWarmUpConfirms) {
  Recorder r;
  ASSERT_TRUE(start_video_record(r.state, r.options(true)));
  ASSERT_TRUE(resume_video_record(r.state));
  EXPECT_EQ(r.host->shown.load(), 1);
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 3; }));
}

// Confirm while paused closes the pause, so the clock's paused time is counted.
TEST(RecordingEngineTest, ConfirmClosesAnOpenPause) {
  Recorder r;
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  const auto run = r.state.recording();
  ASSERT_TRUE(eventually([&] { return run->clock.snapshot().started(); }));
  ASSERT_TRUE(pause_video_record(r.state));
  ASSERT_TRUE(confirm_video_record(r.state));
  const auto clock = run->clock.snapshot();
  EXPECT_FALSE(clock.paused_at);
  EXPECT_FALSE(run->paused.load());
}

// A stop answers only when the files are finished; a start meanwhile is refused with its own
// text, and one after it works.
TEST(RecordingEngineTest, TheRecorderIsIdleWhenItSaysStopped) {
  Recorder r;
  std::optional<RecorderPhase> heard;
  r.host->on_emit = [&](const std::string& event, const json& payload) {
    if (event == "video-status" && payload["status"] == "stopped") heard = r.state.phase();
  };
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  ASSERT_TRUE(eventually([&] { return r.encoded() >= 5; }));
  stop_video_record(r.state);
  r.host->on_emit = nullptr;
  EXPECT_EQ(heard, RecorderPhase::Idle);
}

TEST(RecordingEngineTest, AStartWhileStoppingIsRefused) {
  Recorder r({64, 36, std::nullopt}, {.frame_cost = 50ms});
  ASSERT_TRUE(start_video_record(r.state, r.options()));
  const auto run = r.state.recording();
  ASSERT_TRUE(eventually([&] {
    return run->queue.queued_bytes() > FrameSize{64, 36}.bytes() * 4;
  }));
  auto stopping = std::async(std::launch::async, [&] { stop_video_record(r.state); });
  ASSERT_TRUE(eventually([&] { return r.state.phase() == RecorderPhase::Stopping; }));
  const auto refused = start_video_record(r.state, r.options());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The previous recording is still being stopped");
  stopping.get();
  // The encoder drained every queued frame before the stop answered.
  const json session = *r.host->last("video-session-ready");
  EXPECT_EQ(read_json(session["videoPath"])["frames"],
            run->counts.sent.load() + run->counts.dropped.load());
  EXPECT_TRUE(start_video_record(r.state, r.options()));
}

}  // namespace
}  // namespace lumaquill::video::recorder
