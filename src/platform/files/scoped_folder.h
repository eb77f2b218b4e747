#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "platform/files/fs_scope.h"
#include "platform/files/path_walk.h"

namespace lumaquill::platform {

// Why a folder could not be opened: the system's errno, or 0 when `scope` refused it.
struct FolderFailure {
  int error = 0;
};

// The folder at `folder` (relative to the working folder; empty is that folder itself), made with
// its missing parents and held open. Held to `scope` once links and ".." are resolved: the walk
// judges each folder before making it, so a link swapped in meanwhile cannot move what is
// written there elsewhere. The folders made are added to `made`, outermost first.
std::variant<Walked, FolderFailure> open_folder_in_scope(const PathScope& scope,
                                                         const std::filesystem::path& folder,
                                                         std::vector<MadeFolder>* made);

}  // namespace lumaquill::platform
