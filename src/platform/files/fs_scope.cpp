/*
 * Decides whether a path is admitted by lists of glob patterns. A scope expands the leading
 * variable of its patterns and canonicalizes their literal part once, when it is built; a query
 * then splits pattern and path at '/' and matches them name by name. Deny patterns are tried
 * before allow patterns and a path that matches neither is refused, so a default-constructed scope
 * admits nothing.
 */
#include "platform/files/fs_scope.h"

#include <fnmatch.h>

#include "platform/folders/base_folders.h"

namespace lumaquill::platform {
namespace {

// Empty names are dropped, so "/a//b/" and "a/b" both give a, b: leading, doubled and trailing
// slashes make no difference to a match. The views point into the text behind `path`, which must
// outlive them.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool match_from(const std::vector<std::string_view>& pat, size_t pi,
                const std::vector<std::string_view>& path, size_t si) {
  if (pi == pat.size()) return si == path.size();
  if (pat[pi] == "**") {
    for (size_t k = si; k <= path.size(); ++k) {
      if (match_from(pat, pi + 1, path, k)) return true;
    }
    return false;
  }
  if (si == path.size()) return false;
  const std::string p(pat[pi]), s(path[si]);
  // With no flags set, "*" also matches a leading dot, so it covers hidden names such as
  // ".config".
  if (fnmatch(p.c_str(), s.c_str(), 0) != 0) return false;
  return match_from(pat, pi + 1, path, si + 1);
}

// Makes the literal part of a pattern canonical, so that "$HOME" behind a symbolic link still
// matches the canonical paths it is compared with.
std::string canonical_pattern(const std::string& pattern) {
  const size_t wild = pattern.find_first_of("*?[");
  const size_t cut = wild == std::string::npos ? pattern.size() : pattern.rfind('/', wild);
  if (cut == std::string::npos || cut == 0) return pattern;
  std::error_code ec;
  // The weak form accepts a prefix whose last folders do not exist yet; plain canonical would fail
  // on it.
  const auto prefix = std::filesystem::weakly_canonical(pattern.substr(0, cut), ec);
  if (ec) return pattern;
  return prefix.string() + pattern.substr(cut);
}

}  // namespace

bool glob_match_path(std::string_view pattern, std::string_view path) {
  return match_from(split_components(pattern), 0, split_components(path), 0);
}

std::string resolve_path_variables(std::string_view pattern) {
  struct Variable {
    std::string_view name;
    std::filesystem::path (*value)();
  };
  static constexpr Variable kVariables[] = {
      {"$XDG_CONFIG_HOME", &xdg_config_home},
      {"$XDG_DATA_HOME", &xdg_data_home},
      {"$LOCALAPPDATA", &xdg_data_home},
      {"$APPDATA", &xdg_config_home},
      {"$HOME", &home_dir},
  };
  for (const Variable& v : kVariables) {
    // The variable must be the whole first name: "$HOME/x" is expanded, "$HOMEWORK/x" stays as it
    // is.
    if (pattern.starts_with(v.name) &&
        (pattern.size() == v.name.size() || pattern[v.name.size()] == '/')) {
      return v.value().string() + std::string(pattern.substr(v.name.size()));
    }
  }
  return std::string(pattern);
}

PathScope::PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny) {
  for (const auto& p : allow) allow_.push_back(canonical_pattern(resolve_path_variables(p)));
  for (const auto& p : deny) {
    const std::string resolved = resolve_path_variables(p);
    deny_.push_back(resolved);
    // Both the written and the canonical form, in case the folder is reached through a link.
    if (std::string c = canonical_pattern(resolved); c != resolved) deny_.push_back(std::move(c));
  }
}

bool PathScope::allows_canonical(std::string_view canonical) const {
  for (const auto& d : deny_) {
    if (glob_match_path(d, canonical)) return false;
  }
  for (const auto& a : allow_) {
    if (glob_match_path(a, canonical)) return true;
  }
  return false;
}

bool PathScope::allows_existing(const std::filesystem::path& path) const {
  const auto canonical = canonical_existing(path);
  return canonical && allows_canonical(canonical->string());
}

std::optional<std::filesystem::path> canonical_existing(const std::filesystem::path& path) {
  // A relative path would otherwise be resolved against the process's current folder.
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  auto c = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return c;
}

}  // namespace lumaquill::platform
