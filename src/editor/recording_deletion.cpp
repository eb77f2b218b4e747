/*
 * Deletes the files of one recording in two passes over the same table of roles. The first pass
 * opens and judges every path and returns at the first that does not belong, so a refusal leaves
 * the disk as it was. The second removes what the first one opened, reports each file on the
 * console and gathers failures instead of stopping.
 */
#include "editor/recording_deletion.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/path_policy.h"
#include "video/recording_files.h"

namespace lumaquill::editor {
namespace {

using video::RecordingFileKind;

struct Role {
  const char* label;
  // Borrowed from the caller's RecordingFiles, which outlives the table.
  const std::string* path;
  RecordingFileKind kind;
};

// A file found at its path: deleted later, or why it cannot be (a folder where it should be).
struct Present {
  // Points into the table of roles; the second pass finds a role's entry by comparing this
  // address.
  const Role* role;
  std::optional<platform::RemovableFile> file;
  std::string refusal;
};

}  // namespace

Result<void> delete_recording_files(const platform::PathScope& scope, const RecordingFiles& files,
                                    Console& console) {
  const Role roles[] = {
      {"video", &files.video, RecordingFileKind::Video},
      {"system audio", &files.system_audio, RecordingFileKind::AudioSystem},
      {"microphone audio", &files.microphone_audio, RecordingFileKind::AudioMic},
      {"tracking data", &files.tracking, RecordingFileKind::Tracking},
  };
  // Every path is judged before anything is deleted.
  std::optional<std::string> stamp;
  std::optional<std::filesystem::path> folder;
  std::vector<Present> present;
  std::vector<const Role*> missing;
  for (const Role& role : roles) {
    const std::string& path = *role.path;
    if (path.empty()) continue;
    auto file = platform::open_for_removal(scope, path);
    if (auto* r = std::get_if<platform::PathRefusal>(&file)) {
      // Forbidden and relative paths are refused before their names are looked at, so the
      // answer says nothing about what lies in a protected folder.
      if (r->kind == platform::PathRefusal::Kind::Forbidden ||
          r->kind == platform::PathRefusal::Kind::NotAbsolute) {
        return Error{std::move(r->text)};
      }
    }
    const auto name = std::filesystem::path(path).filename().string();
    auto own = video::recording_stamp_of(name, role.kind);
    // The first path given sets the stamp and the later ones must equal it. A missing file's name
    // is judged too, since this comes before the missing case.
    if (!own || (stamp && *own != *stamp)) {
      return Error{"not a file of this recording: " + path};
    }
    stamp = std::move(own);
    auto* refusal = std::get_if<platform::PathRefusal>(&file);
    if (refusal != nullptr && refusal->kind == platform::PathRefusal::Kind::Missing) {
      missing.push_back(&role);
      continue;
    }
    // Any other refusal does not end the call: its reason is kept, and the second pass reports it
    // as this file's failure while the others are still deleted.
    if (refusal != nullptr) {
      present.push_back({&role, std::nullopt, std::move(refusal->reason)});
      continue;
    }
    auto& removable = std::get<platform::RemovableFile>(file);
    // The first file opened sets the folder; a later one from elsewhere ends the call while
    // nothing has been removed yet.
    if (folder && removable.folder_path() != *folder) {
      return Error{"not a file of this recording: " + path};
    }
    folder = removable.folder_path();
    present.push_back({&role, std::move(removable), {}});
  }

  int deleted = 0;
  std::vector<std::string> failures;
  for (const Role& role : roles) {
    const std::string& path = *role.path;
    if (path.empty()) continue;
    // Stays ENOENT when the first pass stored no entry for the role, so a file missing then is
    // reported as not found and is no failure.
    int error = ENOENT;
    std::string why;
    for (const Present& p : present) {
      if (p.role != &role) continue;
      // EINVAL stands for a refused entry: it is neither success, absence nor a permission error,
      // so the general message below is used, with the refusal's reason.
      error = p.file ? p.file->remove() : EINVAL;
      why = p.file ? std::system_category().message(error) : p.refusal;
    }
    if (error == 0) {
      ++deleted;
      console.out(std::string("Deleted ") + role.label + " file: " + path + "\n");
      continue;
    }
    if (error == ENOENT) {
      console.out(std::string(role.label) +
                  " file not found (may have been manually deleted): " + path + "\n");
      continue;
    }
    std::string message =
        error == EACCES || error == EPERM
            ? std::string("Permission denied when deleting ") + role.label + " file: " + path
            : std::string("Failed to delete ") + role.label + " file: " + path + " - " + why;
    console.err(message + "\n");
    failures.push_back(std::move(message));
  }
  if (!failures.empty()) {
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return Error{"Failed to delete some files: " + joined};
  }
  // Files already gone are not counted: one removed and one missing gives 1, and four empty paths
  // give 0, still a success.
  console.out("Successfully deleted " + std::to_string(deleted) + " file(s)\n");
  return Ok{};
}

}  // namespace lumaquill::editor
