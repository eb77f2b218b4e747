#include "editor/video_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "editor/probe_parse.h"
#include "platform/files/regular_file.h"

namespace lumaquill::editor {
namespace {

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
  return {"-i", path, "-hide_banner"};
}

Result<VideoInfo> probe_video_info(const FfmpegLookup& ffmpeg, const std::string& path) {
  if (auto readable = check_readable(path); !readable) return Error{std::move(readable).error()};
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  command->args = probe_arguments(path);
  // No output is named, so FFmpeg complains and exits non-zero: its status says nothing here.
  auto finished = platform::process::run_to_end(std::move(*command));
  if (!finished) return Error{"Failed to spawn ffmpeg: " + finished.error()};
  const std::string text = to_valid_utf8(finished->error_output);
  if (!has_video_stream(text)) return Error{"No video stream in " + path};
  return video_info_from(text);
}

}  // namespace lumaquill::editor
