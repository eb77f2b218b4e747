#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::platform {

// "*" and "?" match within one folder name, "**" spans any number of folders (none included).
bool glob_match_path(std::string_view pattern, std::string_view path);

// Replaces a leading path variable: $HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME, $APPDATA (the
// roaming application-data folder: $XDG_CONFIG_HOME here) and $LOCALAPPDATA ($XDG_DATA_HOME).
std::string resolve_path_variables(std::string_view pattern);

// An allow list and a deny list of path patterns; deny wins. Paths are made canonical (".."
// and symbolic links resolved) before they are matched, so neither can escape a deny entry.
class PathScope {
 public:
  PathScope() = default;
  PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny);

  // For a path that must exist (reads).
  bool allows_existing(const std::filesystem::path& path) const;
  // Matches an already canonical path.
  bool allows_canonical(std::string_view canonical) const;

 private:
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

// The canonical form of an existing path; nothing when it does not exist or is not absolute.
std::optional<std::filesystem::path> canonical_existing(const std::filesystem::path& path);

}  // namespace lumaquill::platform
