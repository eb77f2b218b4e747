/*
 * Maps a known folder to a path in two steps: the user's user-dirs.dirs file is parsed into a map
 * by key, and if the folder's key is not in it, a default name under the home folder is used. One
 * table ties each enum value to its key and default. The file is read again on each lookup, and
 * nothing is cached.
 */
#include "platform/folders/known_folders.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/folders/base_folders.h"

namespace lumaquill::platform {
namespace {

struct FolderName {
  KnownFolder folder;
  std::string_view key;
  std::string_view fallback;  // under $HOME
};

// A new KnownFolder value needs a row here, or name_of() answers with the Desktop row.
constexpr FolderName kFolders[] = {
    {KnownFolder::Desktop, "DESKTOP", "Desktop"},
    {KnownFolder::Documents, "DOCUMENTS", "Documents"},
    {KnownFolder::Download, "DOWNLOAD", "Downloads"},
    {KnownFolder::Music, "MUSIC", "Music"},
    {KnownFolder::Pictures, "PICTURES", "Pictures"},
    {KnownFolder::PublicShare, "PUBLICSHARE", "Public"},
    {KnownFolder::Templates, "TEMPLATES", "Templates"},
    {KnownFolder::Videos, "VIDEOS", "Videos"},
};

const FolderName& name_of(KnownFolder folder) {
  for (const FolderName& n : kFolders) {
    if (n.folder == folder) return n;
  }
  return kFolders[0];
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line: the key and the folder, or nothing when the line is not an assignment of that form.
std::optional<std::pair<std::string, std::filesystem::path>> parse_line(
    std::string_view line, const std::filesystem::path& home) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  line.remove_prefix(i);
  constexpr std::string_view kPrefix = "XDG_";
  constexpr std::string_view kSuffix = "_DIR";
  const size_t eq = line.find('=');
  if (!line.starts_with(kPrefix) || eq == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, eq);
  while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
  // The length test rejects "XDG_DIR", where prefix and suffix share the underscore, and
  // "XDG__DIR", whose key would be empty. Without it the length computed for the key could wrap
  // below zero.
  if (!name.ends_with(kSuffix) || name.size() <= kPrefix.size() + kSuffix.size()) {
    return std::nullopt;
  }
  std::string key(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));

  std::string_view value = line.substr(eq + 1);
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  if (!value.starts_with('"')) return std::nullopt;
  value.remove_prefix(1);

  std::string path;
  constexpr std::string_view kHome = "$HOME";
  // The character after $HOME must end the name, so "$HOMEWORK/x" is not taken for the home
  // folder.
  if (value.starts_with(kHome) &&
      (value.size() == kHome.size() || value[kHome.size()] == '/' || value[kHome.size()] == '"')) {
    // Only the variable is replaced; the loop below appends the rest. With home /home/user,
    // "$HOME/Music" becomes /home/user/Music.
    path = home.string();
    value.remove_prefix(kHome.size());
  } else if (!value.starts_with('/')) {
    return std::nullopt;  // the convention allows only these two forms
  }
  bool closed = false;
  for (size_t k = 0; k < value.size(); ++k) {
    if (value[k] == '"') {
      closed = true;
      break;
    }
    // A backslash makes the next character literal, so an escaped quote joins the path and does
    // not close it.
    if (value[k] == '\\' && k + 1 < value.size()) ++k;
    path += value[k];
  }
  // An unclosed quote voids the line, while text after the closing quote is ignored.
  if (!closed) return std::nullopt;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return std::pair{std::move(key), std::filesystem::path(path)};
}

}  // namespace

std::string_view user_dirs_key(KnownFolder folder) { return name_of(folder).key; }

std::map<std::string, std::filesystem::path, std::less<>> parse_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
  std::map<std::string, std::filesystem::path, std::less<>> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (auto entry = parse_line(text.substr(start, end - start), home)) {
      // Assignment, not insert, is what lets a later line replace an earlier one.
      out[std::move(entry->first)] = std::move(entry->second);
    }
    // On a last line without a newline this goes one past the size, which ends the loop.
    start = end + 1;
  }
  return out;
}

std::filesystem::path known_folder(KnownFolder folder, const std::filesystem::path& home,
                                   const std::filesystem::path& config_home) {
  const FolderName& name = name_of(folder);
  std::ifstream in(config_home / "user-dirs.dirs", std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    const auto dirs = parse_user_dirs(text.str(), home);
    // An entry is returned as it stands, without a check that the folder exists.
    if (auto it = dirs.find(name.key); it != dirs.end()) return it->second;
  }
  return home / name.fallback;
}

std::filesystem::path known_folder(KnownFolder folder) {
  return known_folder(folder, home_dir(), xdg_config_home());
}

}  // namespace lumaquill::platform
