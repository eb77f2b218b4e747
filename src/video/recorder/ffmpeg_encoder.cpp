#include "video/recorder/ffmpeg_encoder.h"

#include <pthread.h>
#include <signal.h>
#include <spdlog/fmt/fmt.h>
#include <sys/statvfs.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ffmpeg/ffmpeg_file.h"
#include "shell/core/logging.h"
#include "video/recorder/ffmpeg_command.h"
#include "video/recorder/video_pipe_writer.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
namespace process = platform::process;

auto log() { return shell::logger("lumaquill_lib::video::recorder"); }

std::string without_terminator(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// "[error] text" → "text"; lines without a level tag stay as they are.
std::string untagged(const std::string& line) {
  if (line.starts_with('[')) {
    if (const auto end = line.find("] "); end != std::string::npos && end < 12) {
      return line.substr(end + 2);
    }
  }
  return line;
}

bool is_error_line(const std::string& line) {
  return line.starts_with("[error]") || line.starts_with("[fatal]") || line.starts_with("[panic]");
}

std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Big-endian fields of the MP4 box headers.
std::uint64_t be(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

class FfmpegEncoder final : public platform::EncoderSink {
 public:
  explicit FfmpegEncoder(FfmpegEncoderOptions options) : options_(options) {}

  Result<void> run(platform::EncoderJob job, platform::FrameFeed& feed) override {
    Console& console = job.console ? *job.console : standard_console();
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
    RecordingArgs args{.width = job.width,
                       .height = job.height,
                       .fps = job.fps,
                       .video_input = "pipe:3",
                       .codec = job.video_codec,
                       .mp4 = job.video_path};
    command->pass(3, std::move(video->read));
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
    const auto ended = write_frames(writer, feed, job.folder);
    video->write.reset();  // FFmpeg sees the end of its video input
    if (ended != Ending::Drained) end_audio();
    wait_for_exit();
    follower.join();
    auto result = verdict(ended, job);
    if (result || kept_partial_) make_plain(job);
    console.out("Encoding finished\n");
    return result;
  }

  std::uint64_t progress() const override { return progress_.load(); }

  void abort() override {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    if (child_) child_->kill(SIGKILL);
  }

  bool kept_partial() const override { return kept_partial_.load(); }

 private:
  enum class Ending { Drained, WriteFailed, DiskFull };

  Ending write_frames(VideoPipeWriter& writer, platform::FrameFeed& feed,
                      const std::filesystem::path& folder) {
    auto next_check = std::chrono::steady_clock::now();
    bool connected = false;
    while (const auto frame = feed.next()) {
      if (!writer.write(frame)) return Ending::WriteFailed;
      if (!connected) {
        connected = true;
        log()->info("[capture] FFmpeg reads the video pipe");
      }
      progress_.fetch_add(1);
      if (const auto now = std::chrono::steady_clock::now(); now >= next_check) {
        next_check = now + options_.disk_check_interval;
        const auto free = free_bytes(folder);
        if (free && *free < options_.disk_reserve_bytes) {
          free_left_ = *free;
          return Ending::DiskFull;
        }
      }
    }
    std::lock_guard lock(mutex_);
    return exited_ ? Ending::WriteFailed : Ending::Drained;
  }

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
      exit_changed_.wait_for(lock, 200ms);
      const auto now = std::chrono::steady_clock::now();
      if (const auto p = progress_.load(); p != last) {
        last = p;
        last_change = now;
      } else if (now - last_change >= options_.stall_limit && child_) {
        log()->warn("[capture] FFmpeg wrote nothing for {} ms after its input ended; ending it",
                    options_.stall_limit.count());
        child_->kill(SIGKILL);
        last_change = now;
      }
    }
  }

  Result<void> verdict(Ending ended, const platform::EncoderJob& job) {
    std::lock_guard lock(mutex_);
    const bool clean_exit = status_ && status_->code == 0;
    std::string why;
    if (ended == Ending::DiskFull) {
      why =
          fmt::format("The disk holding {} is almost full ({} MB left), so the recording was ended",
                      job.folder.string(), free_left_ / (1024 * 1024));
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
    kept_partial_ = playable;
    if (playable) why += ". The part recorded so far was kept in " + job.video_path.string();
    return Error{why};
  }

  // The fragmented file survives a recording cut short, but players take its length from its
  // fragments: the web view reports one fragment too few, and none past the first when the file
  // was cut short. A stream copy into a plain MP4 has one index of every sample; it replaces the
  // fragmented file only once FFmpeg succeeded and the copy holds frames.
  void make_plain(const platform::EncoderJob& job) {
    auto command = job.ffmpeg ? job.ffmpeg() : Result<process::Command>(Error{"no lookup"});
    if (!command) return;
    const auto started = std::chrono::steady_clock::now();
    auto plain = job.video_path;
    plain += ".plain.part";
    for (auto a : {"-hide_banner", "-nostdin", "-loglevel", "level+error", "-nostats", "-progress",
                   "pipe:1", "-i"}) {
      command->arg(a);
    }
    command->arg(platform::ffmpeg_file_argument(job.video_path));
    for (auto a : {"-map", "0", "-c", "copy", "-f", "mp4", "-y"}) command->arg(a);
    command->arg(platform::ffmpeg_file_argument(plain));
    auto spawned = process::spawn(*std::move(command));
    std::optional<process::Terminated> status;
    std::string error;
    if (spawned) {
      while (auto event = spawned->events->next()) {
        progress_.fetch_add(1);  // a long copy is progress too, for a stop that waits on it
        if (auto* t = std::get_if<process::Terminated>(&*event)) status = *t;
        if (auto* e = std::get_if<process::ErrorOutputLine>(&*event); e && error.empty()) {
          error = untagged(without_terminator(e->bytes));
        }
      }
    } else {
      error = spawned.error();
    }
    std::error_code ec;
    if (status && status->code == 0 && mp4_has_frames(plain)) {
      std::filesystem::rename(plain, job.video_path, ec);
      if (!ec) {
        log()->info("[capture] recording indexed for editing in {} ms",
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count());
        return;
      }
      error = ec.message();
    }
    std::filesystem::remove(plain, ec);
    log()->warn("[capture] the recording stays fragmented: {}",
                error.empty() ? (status ? process::describe(*status) : "no exit status") : error);
  }

  const FfmpegEncoderOptions options_;
  std::atomic<std::uint64_t> progress_{0};
  std::atomic<bool> kept_partial_{false};
  std::uint64_t free_left_ = 0;

  std::mutex mutex_;
  std::condition_variable exit_changed_;
  std::unique_ptr<process::Child> child_;
  bool aborted_ = false;
  bool exited_ = false;
  std::optional<process::Terminated> status_;
  FfmpegLog log_;
};

}  // namespace

void FfmpegLog::error_output(std::string line) {
  if (line.empty()) return;
  if (is_error_line(line) && first_error_.empty()) first_error_ = untagged(line);
  if (line.starts_with("[warning]")) last_warning_ = untagged(line);
  lines_.push_back(std::move(line));
  if (lines_.size() > kKept) lines_.pop_front();
}

void FfmpegLog::progress(const std::string& line) {
  if (line.starts_with("frame=")) {
    try {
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

bool mp4_has_frames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 0;
  bool moov = false, fragmented = false, samples = false, fragment = false;
  bool moof_pending = false;
  while (at + 8 <= size) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(head), 8)) break;
    std::uint64_t box = be(head, 4);
    const std::string type(reinterpret_cast<char*>(head) + 4, 4);
    std::uint64_t header = 8;
    if (box == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
      box = be(head + 8, 8);
      header = 16;
    } else if (box == 0) {
      box = size - at;
    }
    if (box < header || at + box > size) break;  // cut short: what follows is not whole
    if (type == "moov") {
      moov = true;
      std::string body(box - header, '\0');
      in.read(body.data(), static_cast<std::streamsize>(body.size()));
      fragmented = body.find("mvex") != std::string::npos;
      // Any sample table with samples: "stsz", version and flags, sample size, sample count.
      for (auto pos = body.find("stsz"); pos != std::string::npos;
           pos = body.find("stsz", pos + 4)) {
        if (pos + 16 <= body.size() &&
            be(reinterpret_cast<const unsigned char*>(body.data()) + pos + 12, 4) > 0) {
          samples = true;
        }
      }
    } else if (type == "moof") {
      moof_pending = true;
    } else if (type == "mdat") {
      if (moof_pending && box > header) fragment = true;
      moof_pending = false;
    }
    at += box;
  }
  return moov && (fragmented ? fragment : samples);
}

platform::EncoderFactory make_ffmpeg_encoder(FfmpegEncoderOptions options) {
  return [options] { return std::make_unique<FfmpegEncoder>(options); };
}

}  // namespace lumaquill::video::recorder
