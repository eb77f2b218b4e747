#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/fs_scope.h"
#include "platform/files/path_walk.h"

namespace lumaquill::shell {

// The error text of a refused or failed file operation, for the page.
struct FsError {
  enum class Kind {
    System,     // the system's error `error`
    Forbidden,  // outside the scope
    NotAFile,   // a folder, pipe or device where a regular file was wanted, or too large
  };
  std::string message;
  Kind kind = Kind::System;
  int error = 0;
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
FsResult<std::filesystem::path> resolve_path(const platform::PathScope& scope,
                                             std::string_view path, PathUse use);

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

// The most a page reads in one call: a byte reply takes up to four characters a byte and a
// text up to six (escapes), and the page's engine holds a text or buffer of at most 2 GiB.
inline constexpr std::uint64_t kMaxPageRead = std::uint64_t{256} << 20;

// An existing regular file, open for reading without blocking.
struct OpenedFile {
  UniqueFd fd;
  std::filesystem::path path;  // canonical
  std::uint64_t size = 0;
};
// Opens `path` as the file commands do; also for the asset protocol.
FsResult<OpenedFile> fs_open_file(const platform::PathScope& scope, std::string_view path);

// The file commands. Each walks its paths one name at a time (see walk_path) and acts on what
// the walk opened, judging the scope on that, so a link swapped in during a call is never
// followed out of the scope. Reads take regular files of at most kMaxPageRead bytes.
FsResult<bool> fs_exists(const platform::PathScope& scope, std::string_view path);
FsResult<std::vector<std::uint8_t>> fs_read(const platform::PathScope& scope,
                                            std::string_view path);
FsResult<std::string> fs_read_text(const platform::PathScope& scope,
                                   std::string_view path);  // UTF-8 only
FsResult<std::monostate> fs_write(const platform::PathScope& scope, std::string_view path,
                                  std::span<const std::uint8_t> bytes, WriteOptions options);
// Overwrites `to`, keeping the permission bits of `from`.
FsResult<std::monostate> fs_copy(const platform::PathScope& scope, std::string_view from,
                                 std::string_view to);
FsResult<std::monostate> fs_mkdir(const platform::PathScope& scope, std::string_view path,
                                  bool recursive);
FsResult<std::vector<DirEntry>> fs_read_dir(const platform::PathScope& scope,
                                            std::string_view path);

}  // namespace lumaquill::shell
