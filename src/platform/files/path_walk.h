#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/unique_fd.h"
#include "platform/files/fs_scope.h"

namespace lumaquill::platform {

using lumaquill::UniqueFd;

// The path the kernel gives the object open at `fd` now (/proc/self/fd); nothing without /proc.
std::optional<std::filesystem::path> descriptor_path(int fd);

// A folder the walk made, to be removed again if what it was made for fails.
struct MadeFolder {
  UniqueFd parent;
  std::string name;
};

// Where a walk ended: the folder holding the last entry and that entry's name in it. Both the
// folder and the entry are held open as path handles, so what happens to the names afterwards
// does not change what they are.
struct Walked {
  UniqueFd folder;
  std::filesystem::path folder_path;  // canonical, built from the names the walk opened
  std::string name;                   // empty when the walk ended at "/"
  UniqueFd entry;                     // never a link; not open when the entry does not exist

  std::filesystem::path path() const { return name.empty() ? folder_path : folder_path / name; }
  // The entry's path by the kernel's name for its folder now, when the kernel tells.
  std::optional<std::filesystem::path> real_path() const;
};

struct WalkFailure {
  int error = 0;                  // errno; 0 when `may_create` refused a folder
  std::filesystem::path reached;  // the canonical part walked, then the rest as written
};

struct WalkOptions {
  // The last entry may be missing (a file about to be written); its folder must exist.
  bool last_may_be_missing = false;
  // When set, missing folders are made, each only once this admits it (its built path and,
  // when known, the kernel's path of the folder it goes in, joined with its name).
  std::function<bool(const std::filesystem::path& built,
                     const std::optional<std::filesystem::path>& real)>
      may_create;
  std::vector<MadeFolder>* made = nullptr;  // the folders made, outermost first
};

// Opens the absolute `path` one name at a time from "/", never letting the kernel follow a link:
// each link (the last name's too) is read and its target walked in its place, at most 40 of
// them, and ".." goes back to the folder the walk came from. So the path the walk builds always
// names what it opened, and a link swapped in after one step cannot redirect the next.
std::variant<Walked, WalkFailure> walk_path(const std::filesystem::path& path,
                                            const WalkOptions& options = {});

// Whether `scope` admits a place: by the path the walk built and, when the kernel tells, by
// where the opened folder is now; both must be admitted.
bool admits(const PathScope& scope, const std::filesystem::path& built,
            const std::optional<std::filesystem::path>& real);
bool admits(const PathScope& scope, const Walked& walked);

// Removes the folders a walk made, innermost first, as far as they are still empty.
void remove_made(std::vector<MadeFolder>& made);

}  // namespace lumaquill::platform
