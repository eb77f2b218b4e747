/*
 * Runs webcam recordings against synthetic cameras, with a shell script in FFmpeg's place and a
 * recording clock that the test itself advances. WebcamRecording::start receives all of these as
 * options. After a start that succeeds, the test blocks until the callbacks, which run on another
 * thread, have reported enough, then calls finish and looks at the outcome: the frames or
 * structure of the file, the console lines, the reported errors. Several tests also check that no
 * camera stays open and that no ended child process is left uncollected.
 */
#include "video/webcam/webcam_recording.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/camera/frame_counter.h"
#include "platform/camera/synthetic_camera.h"
#include "temp_folder.h"
#include "video/plain_mp4.h"

namespace lumaquill::video::webcam {
namespace {

using namespace std::chrono_literals;
namespace camera = platform::camera;
namespace process = platform::process;
using testing::TempFolder;

// Keeps console lines for a test to search while the recording may still be adding some. all()
// hands out a copy made under the lock, so has() can walk it without holding the mutex; has() must
// not lock the mutex itself, since all() does and it is not recursive.
class Lines final : public Console {
 public:
  void out(std::string_view line) override { add(line); }
  void err(std::string_view line) override { add(line); }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(std::string_view prefix) {
    for (const auto& l : all()) {
      if (l.starts_with(prefix)) return true;
    }
    return false;
  }

 private:
  void add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The synthetic cameras, counting the cameras still open.
class CountingCameras final : public camera::Cameras {
 public:
  explicit CountingCameras(camera::SyntheticCameraOptions options)
      : inner_(camera::make_synthetic_cameras(std::move(options))) {}
  Result<std::vector<camera::CameraInfo>> list() override { return inner_->list(); }
  Result<std::unique_ptr<camera::Camera>> open(std::uint32_t index,
                                               camera::FormatRequest request) override {
    auto opened = inner_->open(index, request);
    // A failed open goes back as it came, so it never touches the count.
    if (!opened) return opened;
    return std::unique_ptr<camera::Camera>(std::make_unique<Counted>(std::move(*opened), open_));
  }
  int open_count() const { return open_->load(); }

 private:
  // Raises the count when built and lowers it when destroyed, so stop() alone does not count as
  // closing. The counter is held through a shared_ptr, which lets a camera outlive the
  // CountingCameras that opened it.
  struct Counted final : camera::Camera {
    Counted(std::unique_ptr<camera::Camera> c, std::shared_ptr<std::atomic<int>> n)
        : inner(std::move(c)), open(std::move(n)) {
      ++*open;
    }
    ~Counted() override { --*open; }
    Result<void> start() override { return inner->start(); }
    camera::CameraMode mode() const override { return inner->mode(); }
    Result<camera::CameraFrame> take(std::chrono::milliseconds t) override {
      return inner->take(t);
    }
    void stop() override { inner->stop(); }
    std::unique_ptr<camera::Camera> inner;
    std::shared_ptr<std::atomic<int>> open;
  };
  std::shared_ptr<camera::Cameras> inner_;
  std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);
};

// Stands in for FFmpeg: copies the frames from descriptor 3 as they are into the tee's first
// output, the fragmented file, or runs `script` instead.
std::function<Result<process::Command>()> fake_ffmpeg(
    std::string script = R"(eval out=\${$#}; out=${out#*]}; out=$(printf %s "${out%%|*}" | )"
                         R"(sed 's/\\\(.\)/\1/g'); exec cat <&3 > "${out#file:}")") {
  // The script is captured by value, so the function can be called again and again, and each call
  // builds a fresh command. The default script takes the last argument, strips everything up to
  // the first ], cuts at the first |, removes backslash escapes and the file: prefix, and writes
  // descriptor 3 to the path that remains.
  return [script] {
    process::Command c;
    c.program = "/bin/sh";
    // After -c and the script, sh takes the next word as $0. With "ffmpeg" there, arguments added
    // later start at $1, so "$@" holds exactly those and ${$#} is the last of them.
    c.arg("-c").arg(script).arg("ffmpeg");
    return Result<process::Command>(std::move(c));
  };
}

// Children of this process that have ended and not been collected.
int zombie_children() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // Entries of /proc that are not processes have no readable stat file and are passed over, as
    // is a process that vanishes during the walk.
    if (!std::getline(stat, line)) continue;
    // The second field is the program's name in parentheses, and the name may itself hold spaces
    // or a parenthesis. Only the last one marks its end: from "812 (sh) Z 800 ..." the scan then
    // reads Z and 800.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

// The number each RGB24 frame of 64 pixels' width carries, 0xffff where unreadable.
std::vector<std::uint16_t> counters(const std::filesystem::path& file, std::size_t frame_size) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> frame(frame_size);
  std::vector<std::uint16_t> out;
  // A read that comes up short ends the loop, so a partial frame at the end of the file is not
  // counted.
  while (in.read(reinterpret_cast<char*>(frame.data()), frame.size())) {
    out.push_back(camera::counter_of(frame.data(), 64).value_or(0xffff));
  }
  return out;
}

// Recording time as a test scripts it, one answer per frame the track asks about; then none.
class Script {
 public:
  explicit Script(std::vector<std::optional<std::uint64_t>> slots) : slots_(std::move(slots)) {}
  // The slots are in frames of `rate`; the time given is the first millisecond of the slot.
  std::optional<std::uint64_t> next(std::uint32_t rate) {
    std::lock_guard lock(mutex_);
    // Asks beyond the script get no time, so frames that arrive while the test is finishing add
    // nothing to the file. The first such ask wakes wait_done.
    if (used_ >= slots_.size()) {
      done_.notify_all();
      return std::nullopt;
    }
    const auto slot = slots_[used_++];
    if (!slot) return std::nullopt;
    // Divides rounding up, so that the time falls inside the slot and not just before it. At 30
    // fps slot 4 gives (4000 + 29) / 30 = 134 ms; 133 ms would still belong to slot 3. The rate
    // must not be 0 here.
    return (*slot * 1000 + rate - 1) / rate;
  }
  void wait_done() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return used_ >= slots_.size(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::optional<std::uint64_t>> slots_;
  std::size_t used_ = 0;
};

// Reads the rate back from the console line that reports it, or gives 0 if that line has not been
// logged yet. The line therefore has to come before the first numbered slot is asked for, because
// Script::next divides by the rate.
std::uint32_t measured_rate(Lines& lines) {
  for (const auto& l : lines.all()) {
    unsigned rate = 0;
    if (std::sscanf(l.c_str(), "[Webcam] measured ~%u fps", &rate) == 1) return rate;
  }
  return 0;
}

// The width of 64 is the one counters() assumes when it reads a frame's number.
const camera::CameraMode kSmall{64, 48, 240, camera::PixelFormat::RawRgb};

// Frames follow the recording's time: none before it begins or while paused, a slot missed is
// filled by repeating the frame in hand, a second frame for the same slot is dropped.
TEST(WebcamRecordingTest, FramesFollowTheRecordingsSchedule) {
  TempFolder folder;
  Lines lines;
  auto cameras =
      std::make_shared<CountingCameras>(camera::SyntheticCameraOptions{.modes = {kSmall}});
  // The first two frames come before the recording begins, the second 0 is a duplicate to drop,
  // the empty entry after 3 is a pause, and 10 leaves slots 5 to 9 to be filled. The script, the
  // lines and the error list are declared before the recording because its callbacks refer to
  // them.
  Script script({std::nullopt, std::nullopt, 0, 0, 3, std::nullopt, 4, 10});
  std::vector<std::string> errors;
  auto started =
      WebcamRecording::start({.cameras = cameras,
                              .device = "Synthetic Camera",
                              .mp4 = folder.path() / "webcam.mp4",
                              .ffmpeg = fake_ffmpeg(),
                              .console = &lines,
                              .active_ms = [&] { return script.next(measured_rate(lines)); },
                              .on_error = [&](const std::string& e) { errors.push_back(e); }});
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_TRUE(lines.has("[Webcam] started: 64x48 (driver-reported 240 fps, format RAWRGB)"));
  script.wait_done();
  const auto finished = (*started)->finish(10s);
  EXPECT_TRUE(finished.has_value()) << finished.error();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(cameras->open_count(), 0);
  EXPECT_EQ(zombie_children(), 0);

  const auto numbers = counters(folder.path() / "webcam.mp4", 64 * 48 * 3);
  // Slots 0, 1-3 (one frame thrice), 4, 5-10 (one frame six times).
  ASSERT_EQ(numbers.size(), 11u);
  // Lengths of the stretches of equal frame numbers. Each new stretch must carry a higher number
  // than the last, which also rules out frames written out of order.
  std::vector<int> runs;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i == 0 || numbers[i] != numbers[i - 1]) {
      runs.push_back(1);
      if (i > 0) {
        EXPECT_GT(numbers[i], numbers[i - 1]);
      }
    } else {
      ++runs.back();
    }
  }
  EXPECT_EQ(runs, (std::vector<int>{1, 3, 1, 6}));
  const auto all = lines.all();
  EXPECT_TRUE(lines.has("[Webcam] measured ~"));
  EXPECT_TRUE(lines.has("[Webcam] pipe connected, capturing"));
  EXPECT_EQ(all.back(), "[Webcam] recorder stopped\n");
}

// One way for a recording to fail, either at the start or later on the track. With start_error
// set, the remaining expectations are not looked at.
struct FailureCase {
  const char* name;
  std::string device;
  camera::SyntheticCameraOptions camera;
  std::string ffmpeg_script;  // empty: the copying stand-in; "-": no FFmpeg at all
  std::string start_error;    // empty: the start succeeds
  std::string track_error;    // the start of the webcam-error text while recording
  bool fails_track = true;    // false: the error is reported, the file is kept
};

TEST(WebcamRecordingTest, FailuresAreReportedAndEndWithTheCameraClosed) {
  // The start must succeed in the last four cases, so their faults are placed to show only once
  // recording is under way: the camera stalls after 45 frames, beyond the 30 at which the rate
  // measurement ends.
  const std::vector<FailureCase> cases = {
      {"a name matching nothing",
       "Front Camera",
       {.modes = {kSmall}},
       "",
       "no camera named \"Front Camera\""},
      {"an index with no camera",
       "5",
       {.modes = {kSmall}},
       "",
       "could not open webcam #5: no camera at index 5"},
      {"a camera that stops delivering",
       "0",
       {.modes = {kSmall}, .stall_after = 45},
       "",
       "",
       "the camera stopped delivering frames"},
      {"frames of the wrong size",
       "0",
       {.modes = {kSmall}, .wrong_size_after = 400},  // past the rate measurement
       "",
       "",
       "notice: webcam frames of 32x48 are dropped",
       false},
      {"FFmpeg that ends early",
       "0",
       {.modes = {kSmall}},
       "exit 1",
       "",
       "webcam pipe write failed"},
      {"FFmpeg that cannot be had", "0", {.modes = {kSmall}}, "-", "", "ffmpeg is not available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Lines lines;
    auto cameras = std::make_shared<CountingCameras>(c.camera);
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<std::string> errors;
    auto ffmpeg = c.ffmpeg_script.empty()  ? fake_ffmpeg()
                  : c.ffmpeg_script == "-" ? std::function<Result<process::Command>()>([] {
                      return Result<process::Command>(Error{std::string("missing")});
                    })
                                           : fake_ffmpeg(c.ffmpeg_script);
    // Each ask moves the recording's time on by 5 ms, whatever the real clock says, so the time is
    // never empty and frames are wanted from the first one.
    std::atomic<std::uint64_t> ms{0};
    auto started = WebcamRecording::start(
        {.cameras = cameras,
         .device = c.device,
         .mp4 = folder.path() / "webcam.mp4",
         .ffmpeg = ffmpeg,
         .console = &lines,
         .active_ms = [&]() -> std::optional<std::uint64_t> { return ms += 5; },
         .on_error =
             [&](const std::string& e) {
               std::lock_guard lock(mutex);
               errors.push_back(e);
               reported.notify_all();
             },
         .on_notice =
             [&](const std::string& e) {
               std::lock_guard lock(mutex);
               errors.push_back("notice: " + e);
               reported.notify_all();
             },
         .stall_limit = 300ms});
    // A failed start must leave no camera open by itself: there is no recording object on which
    // finish could be called.
    if (!c.start_error.empty()) {
      ASSERT_FALSE(started.has_value());
      EXPECT_EQ(started.error(), c.start_error);
      EXPECT_EQ(cameras->open_count(), 0);
      continue;
    }
    ASSERT_TRUE(started.has_value()) << started.error();
    {
      // The callbacks fill the list from another thread, so it is read under their mutex. Errors
      // and notices share the list, and either one ends the wait.
      std::unique_lock lock(mutex);
      reported.wait(lock, [&] { return !errors.empty(); });
    }
    const auto finished = (*started)->finish(10s);
    EXPECT_EQ(finished.has_value(), !c.fails_track);
    ASSERT_FALSE(errors.empty());
    // Only the first report is compared, and only its beginning; later reports and the rest of the
    // text are left open.
    EXPECT_TRUE(errors[0].starts_with(c.track_error)) << errors[0];
    EXPECT_EQ(cameras->open_count(), 0);
    EXPECT_EQ(zombie_children(), 0);
  }
}

// The whole file as bytes. A file that cannot be opened gives an empty string, which also lacks
// "moof", so that search alone does not prove that a file was written.
std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// With FFmpeg the webcam's file ends as a plain MP4, as the screen's does: players read its
// length from one index. A finished track's FFmpeg wrote it beside the fragmented file as it
// recorded, so the stop runs no FFmpeg of its own to copy the file (seconds of a stop on a busy
// machine). A part left by an FFmpeg that failed after writing it is copied from its fragments,
// and so is a track whose plain file alone went missing.
TEST(WebcamRecordingTest, TheFileEndsAsAPlainMp4) {
  // These scripts run the real ffmpeg, which must be on the PATH. The recording's command is told
  // from the later copy by pipe:3 among its arguments, so the fault strikes only the recording. In
  // the second case the track still counts as failed although its file is repaired; in the third
  // the copy makes good the loss and finish succeeds.
  const struct {
    const char* name;
    std::string script;
    bool track_fails;
    int ffmpeg_runs;
  } cases[] = {
      {"FFmpeg that finishes", R"(exec ffmpeg "$@")", false, 1},
      {"FFmpeg that fails after writing a part",
       R"(case "$*" in *pipe:3*) ffmpeg "$@"; exit 1;; *) exec ffmpeg "$@";; esac)", true, 2},
      {"FFmpeg whose plain file alone is lost",
       R"(case "$*" in *pipe:3*) ffmpeg "$@" && rm -f "$LQ_FOLDER/webcam.mp4.plain.part";; )"
       R"(*) exec ffmpeg "$@";; esac)",
       false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    Lines lines;
    std::mutex mutex;
    std::condition_variable ticked;
    std::uint64_t ms = 0;
    std::atomic<int> runs{0};
    // The folder is put before the script as a shell variable so that the third case can find the
    // plain part to delete.
    const auto script = "LQ_FOLDER='" + folder.path().string() + "'; " + c.script;
    auto started =
        WebcamRecording::start({.cameras = camera::make_synthetic_cameras({.modes = {kSmall}}),
                                .device = "0",
                                .mp4 = folder.path() / "webcam.mp4",
                                .ffmpeg =
                                    [&runs, ffmpeg = fake_ffmpeg(script)] {
                                      // Counts the commands asked for: one for the recording
                                      // itself, and a second only when the file has to be copied.
                                      ++runs;
                                      return ffmpeg();
                                    },
                                .console = &lines,
                                .active_ms = [&]() -> std::optional<std::uint64_t> {
                                  std::lock_guard lock(mutex);
                                  ms += 20;
                                  ticked.notify_all();
                                  return ms;
                                }});
    ASSERT_TRUE(started.has_value()) << started.error();
    {
      std::unique_lock lock(mutex);
      // At 20 ms an ask, 3000 ms is reached after 150 frames have been offered.
      ticked.wait(lock, [&] { return ms >= 3000; });
    }
    const auto finished = (*started)->finish(20s);
    EXPECT_EQ(finished.has_value(), !c.track_fails);
    EXPECT_EQ(runs.load(), c.ffmpeg_runs);
    const auto mp4 = folder.path() / "webcam.mp4";
    const auto bytes = contents(mp4);
    // A moof box heads each fragment of a fragmented MP4, so a plain file has none.
    EXPECT_EQ(bytes.find("moof"), std::string::npos);
    EXPECT_TRUE(mp4_has_frames(mp4));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "webcam.mp4.plain.part"));
  }
}

TEST(WebcamRecordingTest, EveryOpenAttemptIsLogged) {
  Lines lines;
  auto cameras = std::make_shared<CountingCameras>(camera::SyntheticCameraOptions{});
  // The start fails on opening the camera, so no file path or clock is given. The 3 in the
  // expected vector is the number of identical lines, one for each attempt, and not the camera's
  // index.
  ASSERT_FALSE(WebcamRecording::start(
                   {.cameras = cameras, .device = "3", .ffmpeg = fake_ffmpeg(), .console = &lines})
                   .has_value());
  EXPECT_EQ(lines.all(),
            std::vector<std::string>(3, "[Webcam] open attempt failed: no camera at index 3\n"));
}

}  // namespace
}  // namespace lumaquill::video::webcam
