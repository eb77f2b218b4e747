#pragma once

// The one rule for every path a command is given by a page: the path is absolute, walked one
// name at a time (see walk_path) and judged on what the walk opened; nothing inside a protected
// folder is read, written, copied or deleted, and such a path is refused in the same words
// whether or not something is there. Inputs are regular files of bounded size, held open;
// outputs are made new in the folder the walk holds, never through a link at their name, and
// removed again unless the command finishes them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/files/fs_scope.h"
#include "platform/files/path_walk.h"

namespace lumaquill::platform {

// Anywhere but the protected folders, as they stand under $HOME now.
PathScope command_path_scope();

// Why a path was refused, and the words for it: "path must be absolute: …", "forbidden path: …",
// "…: No such file or directory", "…: not a regular file but a named pipe", "…: the file is
// larger than 4 GiB", or the system's text after the path.
struct PathRefusal {
  enum class Kind { NotAbsolute, Forbidden, Missing, NotAFile, TooLarge, System };
  Kind kind = Kind::System;
  std::string text;    // the whole refusal
  std::string reason;  // what follows the path in it, for a caller that words it its own way
  int error = 0;       // the errno behind it, when there is one
};

template <class T>
using PathChecked = std::variant<T, PathRefusal>;

// The value, or the refusal's words as an error.
template <class T>
Result<T> as_result(PathChecked<T>&& checked) {
  if (auto* r = std::get_if<PathRefusal>(&checked)) return Error{std::move(r->text)};
  return std::get<T>(std::move(checked));
}

// A file a command reads, open for reading and judged on that open.
struct InputFile {
  std::filesystem::path path;  // canonical, as the walk built it
  UniqueFd fd;
  std::uint64_t size = 0;
};

PathChecked<InputFile> open_input(const PathScope& scope, std::string_view given,
                                  std::uint64_t max_bytes);

// A folder a command works in, held open (O_PATH); made with its missing parents when
// `create`, each judged before it is made, and never more than `max_depth` names deep.
struct OpenFolder {
  std::filesystem::path path;  // canonical
  UniqueFd fd;
};

PathChecked<OpenFolder> open_folder(const PathScope& scope, std::string_view given, bool create,
                                    std::size_t max_depth = 64);

// A file the command deletes: its folder held open and its own name there (a link at the name
// would be judged as a link, never by its target). Only a regular file is offered; `remove`
// deletes the entry only while it is still the file judged.
class RemovableFile {
 public:
  RemovableFile(UniqueFd folder, std::filesystem::path folder_path, std::string name,
                unsigned long device, unsigned long inode);
  const std::filesystem::path& folder_path() const { return folder_path_; }
  const std::string& name() const { return name_; }
  std::filesystem::path path() const { return folder_path_ / name_; }
  // The identity of the file judged.
  unsigned long device() const { return device_; }
  unsigned long inode() const { return inode_; }
  // 0, or the errno of the deletion (ENOENT when gone, ESTALE when something else is there now).
  int remove() const;

 private:
  UniqueFd folder_;
  std::filesystem::path folder_path_;
  std::string name_;
  unsigned long device_;
  unsigned long inode_;
};

PathChecked<RemovableFile> open_for_removal(const PathScope& scope, std::string_view given);

// Where a command writes a file. The target may exist (it is then replaced when the command
// commits, never written into); what the command writes goes to a new file beside it, made with
// O_EXCL and O_NOFOLLOW in the folder the walk holds and ending in the target's extension, so
// a program that picks its format by name picks the same one. Dropped without `commit`, the
// new file is removed.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // The target, canonical.
  std::filesystem::path target() const { return folder_path_ / name_; }
  // The new file being written, canonical; open for writing at `fd`.
  std::filesystem::path writing() const { return folder_path_ / partial_; }
  int fd() const { return fd_.get(); }
  // The folder both are in, held open.
  int folder_fd() const { return folder_.get(); }
  const std::filesystem::path& folder_path() const { return folder_path_; }

  // Renames the written file over the target (a link there is replaced, not followed).
  Result<void> commit();

 private:
  friend PathChecked<OutputFile> create_output(const PathScope&, std::string_view,
                                               std::span<const std::string_view>, bool);
  UniqueFd folder_;
  std::filesystem::path folder_path_;
  std::string name_;
  std::string partial_;
  UniqueFd fd_;
};

// `extensions`: the target must end in one of them (letter case ignored), so an output never
// takes the place of a file of another kind; empty admits any name. Without `may_replace` an
// existing target is refused ("…: File exists").
PathChecked<OutputFile> create_output(const PathScope& scope, std::string_view given,
                                      std::span<const std::string_view> extensions,
                                      bool may_replace);

// A file made new at `given` (it must not exist), O_EXCL and O_NOFOLLOW in its walked folder;
// its folder is held so that a failed write can remove it by name.
struct NewFile {
  UniqueFd folder;
  std::filesystem::path path;  // canonical
  std::string name;
  UniqueFd fd;
  void remove() const;
};

PathChecked<NewFile> create_new_file(const PathScope& scope, std::string_view given,
                                     unsigned mode = 0644);

}  // namespace lumaquill::platform
