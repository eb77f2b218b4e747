/*
 * Decides whether a path may become a voice-over file and creates it. The path's form and name are
 * checked first, so the file system is touched only for a well-formed request; the refusals that
 * come back are then turned into texts for the user.
 */
#include "audio/voiceover/voiceover_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files/path_policy.h"

namespace lumaquill::audio::voiceover {

bool is_voiceover_file_name(std::string_view name) {
  constexpr std::string_view kPrefix = "vo_";
  constexpr std::string_view kSuffix = ".wav";
  // "vo_.wav" has 7 characters, exactly prefix plus suffix, and is refused for having no digits;
  // "vo_1.wav" is the shortest name accepted. The size test also keeps the length computed below
  // from wrapping.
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
  auto made = platform::create_new_file(platform::command_path_scope(), path);
  if (auto* made_file = std::get_if<platform::NewFile>(&made)) return std::move(made_file->fd);
  const auto& refusal = std::get<platform::PathRefusal>(made);
  // A forbidden path keeps the policy's own text, so it is told apart before any errno is looked
  // at.
  if (refusal.kind == platform::PathRefusal::Kind::Forbidden) return Error{refusal.text};
  if (refusal.error == EEXIST) return Error{"The voice-over file already exists: " + path};
  if (refusal.error == ENOENT || refusal.error == ENOTDIR) {
    return Error{"The voice-over folder does not exist: " + file.parent_path().string()};
  }
  return Error{refusal.reason.empty() ? refusal.text : refusal.reason};
}

}  // namespace lumaquill::audio::voiceover
