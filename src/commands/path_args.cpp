#include "commands/path_args.h"

namespace lumaquill::commands {

using platform::PathRefusal;

Result<platform::InputFile> video_input(std::string_view given) {
  auto opened = platform::open_input(platform::command_path_scope(), given, kMaxMediaFile);
  if (auto* r = std::get_if<PathRefusal>(&opened)) {
    switch (r->kind) {
      case PathRefusal::Kind::Missing:
        return Error{"Video file not found: " + std::string(given)};
      case PathRefusal::Kind::NotAFile:
      case PathRefusal::Kind::TooLarge:
      case PathRefusal::Kind::System:
        return Error{"Cannot read video file " + std::string(given) + ": " + r->reason};
      default:
        return Error{std::move(r->text)};
    }
  }
  return std::get<platform::InputFile>(std::move(opened));
}

Result<std::optional<std::string>> optional_media_input(std::string_view given) {
  if (given.empty()) return std::optional<std::string>();  // the page's word for no such track
  auto opened = platform::open_input(platform::command_path_scope(), given, kMaxMediaFile);
  if (auto* r = std::get_if<PathRefusal>(&opened)) {
    if (r->kind == PathRefusal::Kind::Missing) return std::optional<std::string>();
    return Error{std::move(r->text)};
  }
  return std::optional<std::string>(std::get<platform::InputFile>(opened).path.string());
}

Result<platform::InputFile> media_input(std::string_view given) {
  return platform::as_result(
      platform::open_input(platform::command_path_scope(), given, kMaxMediaFile));
}

}  // namespace lumaquill::commands
