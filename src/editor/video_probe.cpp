#include "editor/video_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/unique_fd.h"
#include "editor/probe_parse.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "platform/ffmpeg/ffmpeg_job.h"
#include "platform/files/regular_file.h"

namespace lumaquill::editor {
namespace {

// Describing a file takes FFmpeg a moment; one it cannot finish in this time it cannot read.
constexpr std::chrono::seconds kProbeLimit{60};

// Before FFmpeg runs: it would describe a missing file as well as it describes a broken one.
Result<void> check_readable(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) {
    if (errno == ENOENT || errno == ENOTDIR) return Error{"Video file not found: " + path};
    return Error{"Cannot read video file " + path + ": " + std::system_category().message(errno)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return Error{"Cannot read video file " + path + ": " + std::system_category().message(errno)};
  }
  if (auto refusal = platform::mode_refusal(st.st_mode)) {
    return Error{"Cannot read video file " + path + ": " + *refusal};
  }
  return Ok{};
}

}  // namespace

std::vector<std::string> probe_arguments(const std::string& path) {
  return {"-i", platform::ffmpeg_file_argument(path), "-hide_banner"};
}

Result<VideoInfo> probe_video_info(const platform::ProgramLookup& ffmpeg, const std::string& path) {
  if (auto readable = check_readable(path); !readable) return Error{std::move(readable).error()};
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  // No output is named, so FFmpeg complains and exits non-zero: its status says nothing here.
  auto ran = platform::run_ffmpeg_job(std::move(*command),
                                      {.args = probe_arguments(path), .total = kProbeLimit});
  if (!ran) return Error{"Failed to spawn ffmpeg: " + ran.error()};
  if (ran->finished.stalled || ran->finished.timed_out) {
    return Error{"Cannot read video file " + path + ": " + ran->failure()};
  }
  const std::string& text = ran->error_output;
  if (!has_video_stream(text)) return Error{"No video stream in " + path};
  return video_info_from(text);
}

}  // namespace lumaquill::editor
