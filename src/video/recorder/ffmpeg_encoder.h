#pragma once

// The recording's encoder: FFmpeg as a child process reading raw frames from a pipe we write
// and the audio sources' pipes, writing the MP4 and the WAV files. The MP4 is written
// fragmented, so that a recording cut short stays playable, and copied into a plain MP4 at the
// end.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

#include "platform/encoder/encoder_sink.h"
#include "video/plain_mp4.h"

namespace lumaquill::video::recorder {

struct FfmpegEncoderOptions {
  // The recording ends once the output folder's free space falls below this.
  std::uint64_t disk_reserve_bytes = 64ull * 1024 * 1024;
  std::chrono::milliseconds disk_check_interval{500};
  // FFmpeg that writes nothing for this long after its inputs ended is ended.
  std::chrono::milliseconds stall_limit{20'000};
};

// The last lines FFmpeg wrote on standard error and whether one was an error, plus what its
// progress reports said.
class FfmpegLog {
 public:
  static constexpr std::size_t kKept = 20;
  // One line of standard error, tagged with its level ("[error] ...").
  void error_output(std::string line);
  // One "key=value" line of the progress report on standard output.
  void progress(const std::string& line);

  bool saw_error() const { return !first_error_.empty(); }
  // Whether a write failed for want of space.
  bool disk_full() const { return disk_full_; }
  // The first error line, else the last warning, without its level tag; none when FFmpeg said
  // nothing of a fault.
  std::string telling_line() const;
  std::uint64_t frames() const { return frames_; }
  const std::deque<std::string>& last_lines() const { return lines_; }

 private:
  std::deque<std::string> lines_;
  std::string first_error_;
  std::string last_warning_;
  std::uint64_t frames_ = 0;
  bool disk_full_ = false;
};

platform::EncoderFactory make_ffmpeg_encoder(FfmpegEncoderOptions options = {});

}  // namespace lumaquill::video::recorder
