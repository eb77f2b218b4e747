/*
 * Opens the media paths that commands receive and words the refusals, then keeps the opened files
 * alive while FFmpeg reads them by descriptor. The three openers share one path scope and size
 * limit and differ in how they report a refusal. HeldInputs swaps a path for a descriptor name on
 * the way in and swaps it back in error texts on the way out.
 */
#include "commands/path_args.h"

#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::commands {

using platform::PathRefusal;

Result<platform::InputFile> video_input(std::string_view given) {
  auto opened = platform::open_input(platform::command_path_scope(), given, kMaxMediaFile);
  if (auto* r = std::get_if<PathRefusal>(&opened)) {
    switch (r->kind) {
      case PathRefusal::Kind::Missing:
        return Error{"Video file not found: " + std::string(given)};
      // These kinds are told with the bare reason behind a common opening; the default keeps the
      // policy's full text.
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

Result<std::optional<platform::InputFile>> optional_media_input(std::string_view given) {
  using Found = std::optional<platform::InputFile>;
  if (given.empty()) return Found();  // the page's word for no such track
  auto opened = platform::open_input(platform::command_path_scope(), given, kMaxMediaFile);
  if (auto* r = std::get_if<PathRefusal>(&opened)) {
    // Just a missing file counts as no track; one that is there but refused is still an error.
    if (r->kind == PathRefusal::Kind::Missing) return Found();
    return Error{std::move(r->text)};
  }
  return Found(std::get<platform::InputFile>(std::move(opened)));
}

Result<platform::InputFile> media_input(std::string_view given) {
  return platform::as_result(
      platform::open_input(platform::command_path_scope(), given, kMaxMediaFile));
}

std::string HeldInputs::hold(platform::InputFile file) {
  // The name is built before the move, which takes the descriptor out of the argument.
  const std::string name = platform::held_file_path(file.fd.get()).string();
  files_.push_back(std::move(file));
  return name;
}

std::string HeldInputs::named(std::string text) const {
  for (const auto& file : files_) {
    const std::string name = platform::held_file_path(file.fd.get()).string();
    const std::string path = file.path.string();
    // The search resumes behind each inserted path, so a path that itself contains the name is not
    // replaced again for the same file.
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      const auto end = at + name.size();
      // "/dev/fd/5" is not the start of "/dev/fd/57".
      if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        at = end;
        continue;
      }
      text.replace(at, name.size(), path);
      at += path.size();
    }
  }
  return text;
}

}  // namespace lumaquill::commands
