#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/fs_scope.h"

namespace lumaquill::shell {

// The error text of a refused or failed file operation, for the page.
struct FsError {
  std::string message;
};
template <class T>
using FsResult = std::variant<T, FsError>;

enum class PathUse {
  Read,       // the path must exist
  Write,      // the file may be new; its folder must exist
  CreateAll,  // a folder to create with any missing parents
};

// The path an operation will touch: absolute, made canonical (".." and links resolved; for a
// write, the folder plus the name, following a link at the name even when it dangles) and
// admitted by `scope`. Refusals read "forbidden path: <path>" with the path as given. A path that
// cannot be resolved gives the system's error, unless its resolvable part already lies outside
// the scope, so that a refusal does not tell whether something exists in a denied folder.
FsResult<std::filesystem::path> resolve_path(const PathScope& scope, std::string_view path,
                                             PathUse use);

struct WriteOptions {
  bool append = false;
  bool create = true;
};

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

// The file commands. Each resolves its paths as above and opens the resolved path without
// following links, so a link put in place after the check is not followed either.
FsResult<bool> fs_exists(const PathScope& scope, std::string_view path);
FsResult<std::vector<std::uint8_t>> fs_read(const PathScope& scope, std::string_view path);
FsResult<std::string> fs_read_text(const PathScope& scope, std::string_view path);  // UTF-8 only
FsResult<std::monostate> fs_write(const PathScope& scope, std::string_view path,
                                  std::span<const std::uint8_t> bytes, WriteOptions options);
// Overwrites `to`, keeping the permission bits of `from`.
FsResult<std::monostate> fs_copy(const PathScope& scope, std::string_view from,
                                 std::string_view to);
FsResult<std::monostate> fs_mkdir(const PathScope& scope, std::string_view path, bool recursive);
FsResult<std::vector<DirEntry>> fs_read_dir(const PathScope& scope, std::string_view path);

}  // namespace lumaquill::shell
