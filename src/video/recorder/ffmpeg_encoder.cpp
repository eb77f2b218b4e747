/*
 * Runs FFmpeg as a child process for one recording and judges what it left on disk. run() starts
 * it, feeds it frames on the calling thread, closes the video pipe, waits for the exit and then
 * settles the WAV and MP4 files, in that order. A second thread follows the child's output
 * meanwhile and fills the log and the exit status; that state and the child are shared with
 * abort() under one mutex. A progress counter that stands still after the input ended is how a
 * hung FFmpeg is told from a busy one.
 */
#include "video/recorder/ffmpeg_encoder.h"

#include <pthread.h>
#include <signal.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/fmt/ranges.h>
#include <sys/statvfs.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "base/logging.h"
#include "base/usable_cpus.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "video/ffmpeg_lines.h"
#include "video/plain_mp4.h"
#include "video/recorder/ffmpeg_command.h"
#include "video/recorder/timed_frames.h"
#include "video/recorder/video_pipe_writer.h"
#include "video/recorder/wav_sizes.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
namespace process = platform::process;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

bool is_error_line(const std::string& line) {
  return line.starts_with("[error]") || line.starts_with("[fatal]") || line.starts_with("[panic]");
}

// Counts the blocks open to unprivileged users, in 64 bits: 16,384 blocks of 4,096 bytes give
// 67,108,864, exactly the default reserve and so not yet below it. None when the folder cannot be
// queried.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Serves a single run(): the flags, the log and the WAV list are not reset, so a second recording
// needs a new encoder.
class FfmpegEncoder final : public platform::EncoderSink {
 public:
  explicit FfmpegEncoder(FfmpegEncoderOptions options) : options_(options) {}

  Result<void> run(platform::EncoderJob job, platform::FrameFeed& feed) override {
    Console& console = job.console ? *job.console : standard_console();
    // Called on each early return, and after a video that ended other than by draining; a job
    // without the callback is fine.
    const auto end_audio = [&job] {
      if (job.end_audio) job.end_audio();
    };
    auto command = job.ffmpeg ? job.ffmpeg() : Result<process::Command>(Error{"no lookup"});
    if (!command) {
      end_audio();
      return Error{"FFmpeg not found: " + command.error()};
    }
    auto video = process::make_pipe(kVideoPipeBytes);
    if (!video) {
      end_audio();
      return Error{"Failed to spawn ffmpeg: " + video.error()};
    }
    RecordingArgs args{.fps = job.settings.fps,
                       .video_input = "pipe:3",
                       .codec = job.settings.video_codec,
                       .cores = usable_cpus(),
                       .mp4 = job.video_path,
                       .plain = plain_part_path(job.video_path)};
    // Descriptor 3 in the child has to match the "pipe:3" given as the video input above.
    command->pass(3, std::move(video->read));
    // Audio inputs take the descriptors after the video's: the first becomes "pipe:4", the second
    // "pipe:5". The name is built before next_fd is raised, so that name and descriptor agree.
    int next_fd = 4;
    for (auto& input : job.audio) {
      AudioInputArgs in{.rate = input.format.rate,
                        .channels = input.format.channels,
                        .input = "pipe:" + std::to_string(next_fd),
                        .wav = input.wav};
      command->pass(next_fd++, std::move(input.pipe));
      (input.role == platform::AudioRole::System ? args.system : args.mic) = std::move(in);
    }
    job.audio.clear();
    for (auto& a : recording_arguments(args)) command->arg(std::move(a));

    auto spawned = process::spawn(*std::move(command));
    if (!spawned) {
      end_audio();
      return Error{"Failed to spawn ffmpeg: " + spawned.error()};
    }
    {
      // An abort() that came before the child existed could only leave its flag; it is honoured
      // here. Under the same lock, no abort can fall between storing the child and looking at the
      // flag.
      std::lock_guard lock(mutex_);
      child_ = std::move(spawned->child);
      if (aborted_) child_->kill(SIGKILL);
    }
    std::thread follower([this, &console, &feed, events = std::move(spawned->events)] {
      pthread_setname_np(pthread_self(), "rec-ffmpeg-out");
      follow(*events, console);
      // An FFmpeg that ended before its input did reads nothing more: the writer must not wait
      // for frames (a recording still in its warm-up has none yet).
      feed.abandon();
    });

    // Declared before the wait below: the frames it holds may be read until FFmpeg has ended.
    VideoPipeWriter writer(video->write.get());
    const auto ended = write_frames(writer, feed, job);
    video->write.reset();  // FFmpeg sees the end of its video input
    if (ended != Ending::Drained) end_audio();
    // Waiting comes before the join because only the wait has a stall limit: joining first would
    // block for as long as a hung FFmpeg keeps its output open.
    wait_for_exit();
    follower.join();
    // However FFmpeg ended, its WAVs say how much sound they hold.
    for (const auto* source : {&args.system, &args.mic}) {
      if (*source) wavs_.push_back((*source)->wav);
    }
    for (const auto& wav : wavs_) {
      // Three outcomes: an error is logged and the recording goes on to its verdict, true means
      // the sizes were changed, and false passes without a word.
      const auto set = set_wav_sizes(wav);
      if (!set) log()->warn("[capture] {}", set.error());
      if (set && *set) log()->info("[capture] the sizes of {} were set", wav.string());
    }
    auto result = verdict(ended, job);
    // take_plain() is tried only after a good verdict. Otherwise the plain part is deleted, and
    // the fragmented file is copied if it holds frames; a failed recording that kept only its
    // sound gets no copy.
    if (!(result && take_plain(job))) {
      std::error_code ec;
      std::filesystem::remove(args.plain, ec);
      if ((result || kept_partial_) && mp4_has_frames(job.video_path)) make_plain(job);
    }
    console.out("Encoding finished\n");
    return result;
  }

  // A sign of life, not a frame count: it rises with each frame written, each event from FFmpeg
  // and each callback of the plain copy.
  std::uint64_t progress() const override { return progress_.load(); }

  void abort() override {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    if (child_) child_->kill(SIGKILL);
  }

  bool kept_partial() const override { return kept_partial_.load(); }

 private:
  // Drained means that the feed ran out while FFmpeg was still running; a feed that ends after
  // FFmpeg did counts as WriteFailed.
  enum class Ending { Drained, WriteFailed, DiskFull };

  Ending write_frames(VideoPipeWriter& writer, platform::FrameFeed& feed,
                      const platform::EncoderJob& job) {
    const std::uint64_t fps = job.settings.fps;
    // Due at once, so the free space is checked right after the first frame and then at most once
    // per interval.
    auto next_check = std::chrono::steady_clock::now();
    bool connected = false;
    while (const auto frame = feed.next()) {
      const auto& picture = frame->picture;
      // The stream starts with the first frame: FFmpeg given none sees an empty input.
      if (!connected && !writer.write_bytes(timed_stream_header(job.width, job.height, fps))) {
        return Ending::WriteFailed;
      }
      // The head carries the frame's tick, which lets ticks be skipped: the next frame still
      // states its own time. Head and picture must follow each other without a gap, and a failure
      // of either ends the writing.
      if (!writer.write_bytes(timed_frame_head(frame->tick, fps, picture->size())) ||
          !writer.write(picture)) {
        return Ending::WriteFailed;
      }
      if (!connected) {
        connected = true;
        wrote_frames_ = true;
        log()->info("[capture] FFmpeg reads the video pipe");
      }
      progress_.fetch_add(1);
      if (const auto now = std::chrono::steady_clock::now(); now >= next_check) {
        next_check = now + options_.disk_check_interval;
        const auto free = free_bytes(job.folder);
        // A folder whose free space cannot be read does not end the recording.
        if (free && *free < options_.disk_reserve_bytes) {
          free_left_ = *free;
          return Ending::DiskFull;
        }
      }
    }
    // follow() sets exited_ before the follower abandons the feed, so a feed ended by FFmpeg's
    // exit is seen as such here and not taken for a normal end.
    std::lock_guard lock(mutex_);
    return exited_ ? Ending::WriteFailed : Ending::Drained;
  }

  // Runs on the follower thread until the events end. The mutex is taken per event and not held
  // while waiting for the next one, or abort() and wait_for_exit() would be shut out for that
  // time.
  void follow(process::ChildEvents& events, Console& console) {
    while (auto event = events.next()) {
      progress_.fetch_add(1);
      std::lock_guard lock(mutex_);
      if (auto* out = std::get_if<process::OutputLine>(&*event)) {
        log_.progress(without_terminator(out->bytes));
      } else if (auto* err = std::get_if<process::ErrorOutputLine>(&*event)) {
        log_.error_output(without_terminator(err->bytes));
      } else if (auto* e = std::get_if<process::ChildError>(&*event)) {
        console.out("FFmpeg error: " + e->text + "\n");
      } else if (auto* t = std::get_if<process::Terminated>(&*event)) {
        console.out("FFmpeg terminated: " + process::describe(*t) + "\n");
        status_ = *t;
      }
    }
    // Set even when no Terminated event came, so the wait always finishes once the events do; the
    // verdict then reports "no exit status".
    std::lock_guard lock(mutex_);
    exited_ = true;
    exit_changed_.notify_all();
  }

  // Waits for FFmpeg to end while it keeps writing; one that falls silent for the stall limit
  // is ended.
  void wait_for_exit() {
    std::unique_lock lock(mutex_);
    auto last = progress_.load();
    auto last_change = std::chrono::steady_clock::now();
    while (!exited_) {
      // Progress does not signal the condition, hence the short timeout; the wait releases the
      // mutex, which lets follow() go on logging.
      exit_changed_.wait_for(lock, 200ms);
      const auto now = std::chrono::steady_clock::now();
      if (const auto p = progress_.load(); p != last) {
        last = p;
        last_change = now;
      } else if (now - last_change >= options_.stall_limit && child_) {
        log()->warn("[capture] FFmpeg wrote nothing for {} ms after its input ended; ending it",
                    options_.stall_limit.count());
        child_->kill(SIGKILL);
        // Restarts the count, so that a child slow to die gets the next kill after another full
        // stall limit and not every 200 ms.
        last_change = now;
      }
    }
  }

  // Picks the first reason that applies: disk reserve reached, no frame sent, unclean exit, logged
  // error, unplayable file. A WriteFailed ending is no reason by itself: with a clean exit, no
  // error line and a playable MP4 the recording succeeds. On failure it also deletes the empty
  // files and notes whether something was kept.
  Result<void> verdict(Ending ended, const platform::EncoderJob& job) {
    std::lock_guard lock(mutex_);
    const bool clean_exit = status_ && status_->code == 0;
    std::string why;
    if (ended == Ending::DiskFull) {
      // Whole megabytes, rounded down: 66,000,000 bytes left are shown as 62 MB.
      why =
          fmt::format("The disk holding {} is almost full ({} MB left), so the recording was ended",
                      job.folder.string(), free_left_ / (1024 * 1024));
    } else if (ended == Ending::Drained && !wrote_frames_) {
      // FFmpeg refuses a video input that never started.
      why = "The recording holds no frames";
    } else if (!clean_exit) {
      why = "FFmpeg failed (" + (status_ ? process::describe(*status_) : "no exit status") + ")";
      if (const auto line = log_.telling_line(); !line.empty()) why += ": " + line;
    } else if (log_.saw_error()) {
      why = "FFmpeg reported an error: " + log_.telling_line();
    }
    const bool playable = mp4_has_frames(job.video_path);
    if (why.empty() && !playable) {
      why = "The recording holds no frames";
      if (const auto line = log_.telling_line(); !line.empty()) why += " (FFmpeg: " + line + ")";
    }
    if (why.empty()) {
      log()->info("[capture] FFmpeg encoded {} frames", log_.frames());
      return Ok{};
    }
    for (const auto& line : log_.last_lines()) log()->warn("[capture] ffmpeg: {}", line);
    const bool full = ended == Ending::DiskFull || log_.disk_full();
    // FFmpeg can hit a full disk between two checks; its own message then leads to the same
    // explanation, with the first reason kept in brackets.
    if (full && ended != Ending::DiskFull) {
      why = "The disk holding " + job.folder.string() + " is full, so the recording was ended (" +
            why + ")";
    }
    // A file with nothing in it goes (a disk filled before FFmpeg's first write leaves them
    // empty); what plays is kept and announced.
    std::vector<std::string> sound;
    std::error_code ec;
    for (const auto& wav : wavs_) {
      if (wav_has_samples(wav)) {
        sound.push_back(wav.string());
      } else {
        std::filesystem::remove(wav, ec);
      }
    }
    if (!playable) std::filesystem::remove(job.video_path, ec);
    if (playable) {
      why += ". The part recorded so far was kept in " + job.video_path.string();
    } else if (!sound.empty()) {
      why += ". No frame of the video could be kept; the sound recorded so far was kept in " +
             fmt::format("{}", fmt::join(sound, " and "));
    } else {
      why += ". Nothing of the recording could be kept: no frame and no sound reached the disk";
    }
    if (full) why += ". What would have been recorded after that is lost";
    // Sound alone counts as a kept part, so run() still checks the MP4 for frames before copying
    // it.
    kept_partial_ = playable || !sound.empty();
    return Error{why};
  }

  // The plain MP4 FFmpeg wrote beside the fragmented one takes its place once FFmpeg succeeded;
  // false when it is not there to take (the plain file alone failed).
  static bool take_plain(const platform::EncoderJob& job) {
    const auto taken = take_plain_part(job.video_path);
    if (!taken) log()->warn("[capture] {}; the recording is copied instead", taken.error());
    return taken.has_value();
  }

  // The plain copy replaces the fragmented file only once FFmpeg succeeded or a cut-short
  // part was kept, and the copy holds frames.
  void make_plain(const platform::EncoderJob& job) {
    auto done = make_plain_mp4(job.video_path, job.ffmpeg, [this] { progress_.fetch_add(1); });
    if (!done) log()->warn("[capture] the recording stays fragmented: {}", done.error());
  }

  const FfmpegEncoderOptions options_;
  std::atomic<std::uint64_t> progress_{0};
  std::atomic<bool> kept_partial_{false};
  // This and wrote_frames_ are touched only on run()'s thread, so they need no lock.
  std::uint64_t free_left_ = 0;
  bool wrote_frames_ = false;

  // Guards the child, the abort and exit flags, the exit status and the log.
  std::mutex mutex_;
  std::condition_variable exit_changed_;
  std::unique_ptr<process::Child> child_;
  bool aborted_ = false;
  bool exited_ = false;
  std::optional<process::Terminated> status_;
  FfmpegLog log_;
  std::vector<std::filesystem::path> wavs_;
};

}  // namespace

// Keeps the first error, as later ones often follow from it, but the latest warning. The line is
// moved into the list last, after the checks that read it; a 21st line pushes out the oldest.
void FfmpegLog::error_output(std::string line) {
  if (line.empty()) return;
  if (line.find("No space left on device") != std::string::npos) disk_full_ = true;
  if (is_error_line(line) && first_error_.empty()) first_error_ = untagged(line);
  if (line.starts_with("[warning]")) last_warning_ = untagged(line);
  lines_.push_back(std::move(line));
  if (lines_.size() > kKept) lines_.pop_front();
}

void FfmpegLog::progress(const std::string& line) {
  if (line.starts_with("frame=")) {
    try {
      // "frame=120" gives 120; a value that is no number leaves the last count standing.
      frames_ = std::stoull(line.substr(6));
    } catch (const std::exception&) {
    }
  }
}

std::string FfmpegLog::telling_line() const {
  if (!first_error_.empty()) return first_error_;
  if (!last_warning_.empty()) return last_warning_;
  // An untagged line is FFmpeg's own last word; its informational lines say nothing of a fault.
  if (!lines_.empty() && !lines_.back().starts_with("[")) return lines_.back();
  return {};
}

// The options are captured by value, so the factory may outlive the caller's copy.
platform::EncoderFactory make_ffmpeg_encoder(FfmpegEncoderOptions options) {
  return [options] { return std::make_unique<FfmpegEncoder>(options); };
}

}  // namespace lumaquill::video::recorder
