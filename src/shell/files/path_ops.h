#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

// The string operations of the path plugin, on POSIX paths, in the manner of Node's `path`: no
// file is looked at (except the working folder for `resolve`).
std::string normalize_path(std::string_view path);                 // "." for an empty path
std::string join_paths(const std::vector<std::string>& paths);     // joined, then normalised
std::string resolve_paths(const std::vector<std::string>& paths);  // absolute from the last root
std::string dirname_of(std::string_view path);
std::string basename_of(std::string_view path, std::string_view ext = {});
std::string extname_of(std::string_view path);

}  // namespace lumaquill::shell
