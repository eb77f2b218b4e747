/*
 * Turns paths into arguments FFmpeg reads as plain files, and converts descriptors to /dev/fd
 * names and back. held_file_descriptor() reads what ffmpeg_file_argument() makes of a
 * held_file_path(), so the prefixes must stay in step.
 */
#include "platform/ffmpeg/ffmpeg_file.h"

#include <charconv>

namespace lumaquill::platform {
namespace {

constexpr std::string_view kHeldPrefix = "/dev/fd/";

bool plain_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-';
}

}  // namespace

std::string ffmpeg_file_argument(const std::filesystem::path& path) {
  return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::string ffmpeg_tee_output(const std::string& options, const std::string& argument) {
  std::string out = "[" + options + "]";
  for (const char c : argument) {
    if (!plain_character(c)) out += '\\';
    out += c;
  }
  return out;
}

std::filesystem::path held_file_path(int fd) {
  return std::string(kHeldPrefix) + std::to_string(fd);
}

std::optional<int> held_file_descriptor(std::string_view argument) {
  constexpr std::string_view kFile = "file:";
  if (!argument.starts_with(kFile)) return std::nullopt;
  argument.remove_prefix(kFile.size());
  if (!argument.starts_with(kHeldPrefix)) return std::nullopt;
  argument.remove_prefix(kHeldPrefix.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), fd);
  // The number must fill the rest: "file:/dev/fd/7" gives 7, while "7x", "-1" or nothing after the
  // prefix gives none.
  if (error != std::errc() || end != argument.data() + argument.size() || fd < 0) {
    return std::nullopt;
  }
  return fd;
}

}  // namespace lumaquill::platform
