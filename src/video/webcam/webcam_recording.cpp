/*
 * Runs one camera and one FFmpeg process for the length of a recording. WebcamRecording::start
 * finds, opens and starts the camera on the caller's thread, then hands it to a recording thread
 * that measures the frame rate, feeds RGB frames into FFmpeg's pipe and waits for FFmpeg to end. A
 * second thread reads FFmpeg's events meanwhile. request_stop sets a flag that the capture loops
 * check between takes, and finish waits for the thread and returns the first failure. mutex_
 * guards what the threads share: both flags, the child process and its exit status.
 */
#include "video/webcam/webcam_recording.h"

#include <pthread.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <spdlog/fmt/fmt.h>

#include "base/logging.h"
#include "video/plain_mp4.h"
#include "video/webcam/webcam_choice.h"
#include "video/webcam/webcam_ffmpeg_command.h"
#include "video/webcam/webcam_rate.h"

namespace lumaquill::video::webcam {
namespace {

using namespace std::chrono_literals;
namespace camera = platform::camera;
namespace process = platform::process;
using Clock = std::chrono::steady_clock;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// One take waits at most this long, so that a stop is seen soon whatever the camera does.
constexpr auto kTakeSlice = 200ms;

// Tries the formats in the ladder's order and keeps the first that opens. Failed attempts go to
// the console, and the error returned carries the last one's text.
Result<std::unique_ptr<camera::Camera>> open_by_ladder(camera::Cameras& cameras,
                                                       std::uint32_t index, Console& console) {
  std::string last = "no camera formats were tried";
  for (const auto request : camera::kFormatLadder) {
    auto opened = cameras.open(index, request);
    if (opened) return opened;
    last = opened.error();
    console.err(fmt::format("[Webcam] open attempt failed: {}\n", last));
  }
  return Error{fmt::format("could not open webcam #{}: {}", index, last)};
}

class Recording final : public WebcamRecording {
 public:
  Recording(WebcamStart start, std::unique_ptr<camera::Camera> cam)
      : start_(std::move(start)), camera_(std::move(cam)) {}

  // Destroying a std::thread that is still joinable ends the program, and the thread uses this
  // object's members, so it is joined here unless finish has done so already.
  ~Recording() override {
    request_stop();
    if (thread_.joinable()) thread_.join();
  }

  // Kept out of the constructor, so the thread starts on an object whose members are all built.
  void launch() {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "rec-webcam");
      run();
    });
  }

  void request_stop() override {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  // The limit covers the thread's whole way to its end, not FFmpeg alone. After the kill the wait
  // has no limit, since the thread must be through before it can be joined.
  Result<void> finish(std::chrono::milliseconds limit) override {
    request_stop();
    const auto deadline = Clock::now() + limit;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_until(lock, deadline, [this] { return done_; })) {
        // FFmpeg does not finish: end it so the thread's wait for it returns.
        if (child_) child_->kill(SIGKILL);
        changed_.wait(lock, [this] { return done_; });
      }
    }
    if (thread_.joinable()) thread_.join();
    // Read without the mutex, which is fine after the join: only the recording thread writes it.
    if (failure_) return Error{*failure_};
    return Ok{};
  }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  // The first failure is the track's; it is reported once and ends the frames.
  void failed(std::string text) {
    if (failure_) return;
    failure_ = text;
    log()->error("[capture] webcam failed: {}", text);
    if (start_.on_error) start_.on_error(text);
  }

  // A frame within the stall limit, taken in slices so that a stop ends the wait.
  Result<camera::CameraFrame> take() {
    // Counts anew for each frame: the limit is on the gap between two frames, not on the whole
    // recording.
    const auto give_up = Clock::now() + start_.stall_limit;
    for (;;) {
      // This error only ends the wait; frames checks the flag again and does not report it as a
      // failure.
      if (stopping()) return Error{std::string("stopped")};
      auto frame = camera_->take(kTakeSlice);
      if (frame) return frame;
      if (Clock::now() >= give_up) {
        return Error{"the camera stopped delivering frames: " + frame.error()};
      }
    }
  }

  // Uses up the frames it takes: neither the warm-up nor the measured ones reach the file. A stop
  // during measuring cuts both loops short, and webcam_rate then works with whatever was counted.
  std::uint32_t measure(Console& console) {
    for (std::uint32_t i = 0; i < kWarmUpFrames && !stopping(); ++i) (void)camera_->take(1s);
    const auto begin = Clock::now();
    std::uint32_t count = 0;
    while (!stopping() && measuring(count, Clock::now() - begin)) {
      // A take that fails adds no frame, but its time still counts, so a slow camera gets a low
      // rate.
      if (camera_->take(kTakeSlice)) ++count;
    }
    const double t = std::chrono::duration<double>(Clock::now() - begin).count();
    const auto rate = webcam_rate(count, t, camera_->mode().fps);
    console.out(
        fmt::format("[Webcam] measured ~{} fps over {:.2f}s ({} frames)\n", rate, t, count));
    return rate;
  }

  // The steps after record run whether it succeeded or failed, so the camera is released and
  // finish is woken in either case.
  void run() {
    Console& console = *start_.console;
    const auto mode = camera_->mode();
    const auto rate = measure(console);
    record(console, mode.width, mode.height, rate);
    camera_->stop();
    camera_.reset();  // closes the camera before FFmpeg is waited for
    console.out("[Webcam] recorder stopped\n");
    await_ffmpeg();
    std::lock_guard lock(mutex_);
    // Set last, after await_ffmpeg has recorded any failure. Finish waits for this flag, and
    // setting it under the mutex keeps the wake-up from being missed.
    done_ = true;
    changed_.notify_all();
  }

  // Returns early on a failure before the spawn, leaving events_ empty, which tells await_ffmpeg
  // that no process ran.
  void record(Console& console, std::uint32_t w, std::uint32_t h, std::uint32_t rate) {
    auto pipe = process::make_pipe();
    if (!pipe) return failed("webcam pipe error: " + pipe.error());
    auto command =
        start_.ffmpeg ? start_.ffmpeg() : Result<process::Command>(Error{"no FFmpeg lookup"});
    if (!command) {
      console.err("[Webcam] FFmpeg unavailable\n");
      return failed("ffmpeg is not available: " + command.error());
    }
    for (auto& a :
         webcam_arguments({w, h, rate, "pipe:3", start_.mp4, plain_part_path(start_.mp4)})) {
      command->arg(std::move(a));
    }
    // The descriptor number must match the "pipe:3" in the arguments, as that is where FFmpeg
    // reads its frames.
    command->pass(3, std::move(pipe->read));
    auto spawned = process::spawn(std::move(*command));
    if (!spawned) {
      console.err("[Webcam] failed to spawn ffmpeg\n");
      return failed("could not start ffmpeg: " + spawned.error());
    }
    {
      // finish may look at child_ from another thread at this moment, to kill it.
      std::lock_guard lock(mutex_);
      child_ = std::move(spawned->child);
    }
    events_ = std::move(spawned->events);
    // Its output is read all along, so FFmpeg never blocks on a full pipe.
    drain_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "rec-webcam-log");
      drain();
    });
    console.out("[Webcam] pipe connected, capturing\n");
    // Returns on a stop or a failure. Closing the write end comes next in both cases: without it
    // FFmpeg would wait for more input, and await_ffmpeg would wait for FFmpeg.
    frames(w, h, rate, pipe->write.get());
    pipe->write.reset();  // FFmpeg sees the end of its input and finishes the file
  }

  // Each frame goes when the recording's time reaches its slot: a slow camera's frame is
  // repeated and a fast one's dropped, so the file keeps its rate and lines up with the screen.
  void frames(std::uint32_t w, std::uint32_t h, std::uint32_t rate, int fd) {
    // Three bytes a pixel: 640x480 makes 921600. Starting from size_t keeps the product out of
    // 32-bit arithmetic.
    const std::size_t size = std::size_t{w} * h * 3;
    std::uint64_t written = 0, wrong_size = 0;
    bool reported_decode = false;
    while (!stopping()) {
      auto frame = take();
      if (!frame) {
        // A take that ended because of a stop is a normal end, not a failure.
        if (!stopping()) failed(frame.error());
        break;
      }
      auto rgb = camera::frame_to_rgb24(*frame);
      if (!rgb) {
        if (!reported_decode) {
          start_.console->err(fmt::format("[Webcam] frame decode error: {}\n", rgb.error()));
          reported_decode = true;
        }
        // A frame that cannot be decoded is skipped without ending the track; the next good one
        // fills the slots it missed.
        continue;
      }
      if (rgb->size() != size) {
        // It would shift FFmpeg's frame boundaries for the rest of the file: dropped, counted,
        // and said once.
        if (wrong_size++ == 0) {
          const auto text = fmt::format("webcam frames of {}x{} are dropped; the file is {}x{}",
                                        frame->width, frame->height, w, h);
          log()->warn("[capture] {}", text);
          if (start_.on_notice) start_.on_notice(text);
        }
        continue;
      }
      const auto active = start_.active_ms ? start_.active_ms() : std::nullopt;
      // Without a recording time no slot is due. The frame is dropped, but frames are still taken,
      // so the camera keeps being read.
      if (!active) continue;
      // The frames the file should hold by now, the first being due at 0 ms. At 30 fps and 1000 ms
      // that is 31: with 29 written this frame goes in twice, with 31 written not at all.
      const std::uint64_t due = *active * rate / 1000 + 1;
      for (; written < due; ++written) {
        if (auto ok = process::write_all(fd, rgb->data(), rgb->size()); !ok) {
          start_.console->err("[Webcam] pipe write error (ffmpeg closed?)\n");
          failed("webcam pipe write failed (ffmpeg closed?): " + ok.error());
          return;
        }
      }
    }
    if (wrong_size > 0) {
      log()->warn("[capture] {} webcam frames of the wrong size were dropped", wrong_size);
    }
  }

  // Ends when the events run out. The exit status is kept for await_ffmpeg, and FFmpeg's error
  // lines go to the debug log.
  void drain() {
    while (auto event = events_->next()) {
      if (const auto* t = std::get_if<process::Terminated>(&*event)) {
        std::lock_guard lock(mutex_);
        ended_ = *t;
      } else if (const auto* line = std::get_if<process::ErrorOutputLine>(&*event)) {
        log()->debug("[capture] webcam ffmpeg: {}", line->bytes);
      }
    }
  }

  void await_ffmpeg() {
    // Joined first, so that ended_ is final when it is read below.
    if (drain_.joinable()) drain_.join();
    std::optional<process::Terminated> ended;
    {
      std::lock_guard lock(mutex_);
      ended = ended_;
      child_.reset();
    }
    // FFmpeg never started: record has already reported why, and there is no file to finish.
    if (!events_) return;
    const bool succeeded = ended && ended->code == 0;
    // A finished track's plain MP4 was written by FFmpeg as it recorded. A track cut short, or
    // one whose plain file alone failed, is copied from its fragments when they hold frames, as
    // the screen's.
    if (!(succeeded && take_plain())) {
      std::error_code ec;
      // Clears away an unfinished plain file before the copy. The error code is ignored, as the
      // file may not exist.
      std::filesystem::remove(plain_part_path(start_.mp4), ec);
      if (mp4_has_frames(start_.mp4)) {
        if (auto plain = make_plain_mp4(start_.mp4, start_.ffmpeg); !plain) {
          // Only a warning: the fragmented file stays in place, so the track is not counted as
          // failed.
          log()->warn("[capture] the webcam recording stays fragmented: {}", plain.error());
        }
      }
    }
    if (!succeeded) {
      // Changes nothing if a failure came earlier: after a failed pipe write, that text stays the
      // one reported, not FFmpeg's exit status.
      failed("webcam ffmpeg ended with " +
             (ended ? process::describe(*ended) : std::string("no exit status")));
      return;
    }
    std::error_code ec;
    // A missing file sets ec and returns a size that is not zero, so both have to be checked.
    if (std::filesystem::file_size(start_.mp4, ec) == 0 || ec) {
      failed("webcam ffmpeg wrote no file");
    }
  }

  // A failure here is logged and leads await_ffmpeg to make the copy instead.
  bool take_plain() const {
    const auto taken = take_plain_part(start_.mp4);
    if (!taken) log()->warn("[capture] {}; the webcam recording is copied instead", taken.error());
    return taken.has_value();
  }

  WebcamStart start_;
  std::unique_ptr<camera::Camera> camera_;
  std::thread thread_, drain_;
  std::unique_ptr<process::ChildEvents> events_;
  // Has no lock: the recording thread alone writes it, and finish reads it after joining that
  // thread.
  std::optional<std::string> failure_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool done_ = false;
  std::unique_ptr<process::Child> child_;
  std::optional<process::Terminated> ended_;
};

}  // namespace

// Errors up to the camera's start are returned directly. Later ones, such as FFmpeg not starting,
// arrive through on_error and finish.
Result<std::shared_ptr<WebcamRecording>> WebcamRecording::start(WebcamStart start) {
  if (!start.cameras) return Error{std::string("webcam capture is not available in this build")};
  // By default, writing to a pipe whose reader has gone kills the whole process. With the signal
  // ignored the write returns an error, which frames reports.
  process::ignore_sigpipe();
  Console& console = *start.console;
  auto index = resolve_webcam_index(start.device, [&] { return start.cameras->list(); });
  if (!index) return Error{index.error()};
  auto cam = open_by_ladder(*start.cameras, *index, console);
  if (!cam) return Error{cam.error()};
  if (auto started = (*cam)->start(); !started) {
    return Error{"could not start webcam stream: " + started.error()};
  }
  // Read before the camera is moved into the recording, after which cam no longer holds it.
  const auto mode = (*cam)->mode();
  console.out(fmt::format("[Webcam] started: {}x{} (driver-reported {} fps, format {})\n",
                          mode.width, mode.height, mode.fps,
                          camera::pixel_format_name(mode.format)));
  auto recording = std::make_shared<Recording>(std::move(start), std::move(*cam));
  recording->launch();
  return std::shared_ptr<WebcamRecording>(recording);
}

}  // namespace lumaquill::video::webcam
