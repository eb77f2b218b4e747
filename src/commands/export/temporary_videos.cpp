/*
 * Gives the export commands one shared record of the temporary videos made in this run, and the
 * checks they apply to a path before removing or replacing it. The record lives in the context's
 * managed state, so separate commands see the same entries.
 */
#include "commands/export/temporary_videos.h"

#include <filesystem>
#include <memory>

namespace lumaquill::commands::exporting {

lumaquill::exporting::TemporaryVideos& temporary_videos(CommandContext& context) {
  using lumaquill::exporting::TemporaryVideos;
  if (auto held = context.state().get<TemporaryVideos>()) return *held;
  // Two first uses at once: one is kept, and both find it.
  context.state().manage(std::make_shared<TemporaryVideos>(),
                         "lumaquill::exporting::TemporaryVideos");
  return *context.state().get<TemporaryVideos>();
}

Result<platform::PathChecked<platform::RemovableFile>> temporary_video_at(const std::string& path) {
  using Kind = platform::PathRefusal::Kind;
  auto file = platform::open_for_removal(platform::command_path_scope(), path);
  auto* refusal = std::get_if<platform::PathRefusal>(&file);
  // Other refusals, Missing among them, stay in the returned value, because callers differ: a
  // missing join output is fine, a missing part is an error.
  if (refusal != nullptr &&
      (refusal->kind == Kind::Forbidden || refusal->kind == Kind::NotAbsolute)) {
    return Error{std::move(refusal->text)};
  }
  if (!lumaquill::exporting::is_export_temporary_video(
          std::filesystem::path(path).filename().string())) {
    return Error{"not a temporary video of an export: " + path};
  }
  return file;
}

std::string not_made_here(const std::string& path) {
  return path + " was not made by this program for an export: it is left as it is";
}

}  // namespace lumaquill::commands::exporting
