/*
 * Makes the path absolute, walks it with the scope deciding what may be created, then checks the
 * folder that was reached before handing over its open descriptor.
 */
#include "platform/files/scoped_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace lumaquill::platform {

std::variant<Walked, FolderFailure> open_folder_in_scope(const PathScope& scope,
                                                         const std::filesystem::path& folder,
                                                         std::vector<MadeFolder>* made) {
  std::error_code ec;
  const auto absolute =
      folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(folder, ec);
  if (ec) return FolderFailure{ec.value()};
  WalkOptions options;
  // Captures `scope` by reference, which is enough because the walk ends before this function
  // returns.
  options.may_create = [&scope](const std::filesystem::path& built,
                                const std::optional<std::filesystem::path>& real) {
    return admits(scope, built, real);
  };
  options.made = made;
  auto walked = walk_path(absolute, options);
  if (const auto* failure = std::get_if<WalkFailure>(&walked)) {
    // A failure inside a denied folder is told as a refusal: it says nothing of what is there.
    if (failure->error == 0 || !scope.allows_canonical(failure->reached.string())) {
      return FolderFailure{0};
    }
    return FolderFailure{failure->error};
  }
  auto& at = std::get<Walked>(walked);
  // The callback judges creation; this judges the folder finally reached, also when it existed
  // before.
  if (!admits(scope, at)) return FolderFailure{0};
  struct stat st {};
  // A failed fstat is reported as ENOTDIR too, not with its own errno.
  if (::fstat(at.entry.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return FolderFailure{ENOTDIR};
  return std::move(at);
}

}  // namespace lumaquill::platform
