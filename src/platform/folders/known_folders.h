#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace lumaquill::platform {

// The per-user folders of the XDG user-dirs convention.
enum class KnownFolder {
  Desktop,
  Documents,
  Download,
  Music,
  Pictures,
  PublicShare,
  Templates,
  Videos
};

// The key of a folder in user-dirs.dirs ("PICTURES" for XDG_PICTURES_DIR).
std::string_view user_dirs_key(KnownFolder folder);

// Parses the text of $XDG_CONFIG_HOME/user-dirs.dirs: lines XDG_<KEY>_DIR="$HOME/<rel>" or
// XDG_<KEY>_DIR="/<abs>", with backslash escapes inside the quotes. Returns the absolute folders
// by key ("PICTURES"); malformed lines and comments are skipped, a later line wins.
std::map<std::string, std::filesystem::path, std::less<>> parse_user_dirs(
    std::string_view text, const std::filesystem::path& home);

// The folder as user-dirs.dirs under `config_home` names it, or `home`/<English default>
// ("Pictures", "Videos", ...) when the file or the line is missing.
std::filesystem::path known_folder(KnownFolder folder, const std::filesystem::path& home,
                                   const std::filesystem::path& config_home);

// The same for the current user: $HOME and $XDG_CONFIG_HOME (default $HOME/.config), read on each
// call so that tests can point them elsewhere.
std::filesystem::path known_folder(KnownFolder folder);

}  // namespace lumaquill::platform
