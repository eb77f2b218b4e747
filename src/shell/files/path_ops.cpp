/*
 * Edits slash-separated paths as text: links are not followed and nothing is checked on disk, so
 * ".." cancels the name before it even where that name is a link. Joining and resolving both build
 * one string and leave the cleanup to normalize_path. Only resolve_paths depends on process state,
 * the current directory.
 */
#include "shell/files/path_ops.h"

#include <filesystem>
#include <system_error>

namespace lumaquill::shell {
namespace {

// Stops at one character, so "/" and "//" both end as "/" and the root is never lost.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // skipped
    } else if (part == "..") {
      // A kept ".." has no name before it to cancel, so another is added after it: "a/../../b"
      // gives "../b". In an absolute path it is dropped: "/../a" gives "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // above the start of a relative path
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // Names that cancel out leave ".", even with a trailing slash: "a/../" gives ".".
  if (out.empty()) return ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join_paths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& p : paths) {
    if (p.empty()) continue;
    // A later absolute piece does not restart the path: "a" and "/b" give "a/b".
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& paths) {
  std::string resolved;
  // Goes from the last piece back to the nearest absolute one: "/a", "/c", "d" give "/c/d".
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    if (it->front() == '/') break;
  }
  if (resolved.empty() || resolved.front() != '/') {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    resolved = (ec ? std::string("/") : cwd) + "/" + resolved;
  }
  std::string out = normalize_path(resolved);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string dirname_of(std::string_view path) {
  path = without_trailing_slashes(path);
  if (path.empty()) return ".";
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = path.substr(0, slash);
  dir = without_trailing_slashes(dir);
  // Empty here means the only slash led the path, as in "/a".
  return dir.empty() ? "/" : std::string(dir);
}

std::string basename_of(std::string_view path, std::string_view ext) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name equal to the suffix is kept whole, so ".txt" never becomes empty.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
    name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string extname_of(std::string_view path) {
  const std::string name = basename_of(path);
  const size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot);
}

}  // namespace lumaquill::shell
