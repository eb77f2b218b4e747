#include "audio/voiceover/voiceover_file.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace lumaquill::audio::voiceover {

bool is_voiceover_file_name(std::string_view name) {
  constexpr std::string_view kPrefix = "vo_";
  constexpr std::string_view kSuffix = ".wav";
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  const auto digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Result<UniqueFd> create_voiceover_file(const std::string& path) {
  const std::filesystem::path file(path);
  if (!file.is_absolute()) {
    return Error{"The voice-over file must be an absolute path: " + path};
  }
  // A NUL would end the name the system sees before the one checked here.
  if (path.find('\0') != std::string::npos || !is_voiceover_file_name(file.filename().native())) {
    return Error{"The voice-over file must be named vo_<digits>.wav: " + path};
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) return UniqueFd(fd);
  const int error = errno;
  if (error == EEXIST) return Error{"The voice-over file already exists: " + path};
  if (error == ENOENT || error == ENOTDIR) {
    return Error{"The voice-over folder does not exist: " + file.parent_path().string()};
  }
  return Error{std::generic_category().message(error)};
}

}  // namespace lumaquill::audio::voiceover
