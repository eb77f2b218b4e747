#include "shell/files/fs_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/utf8.h"
#include "platform/files/regular_file.h"

namespace lumaquill::shell {
namespace fs = std::filesystem;
using platform::admits;
using platform::descriptor_path;
using platform::mode_refusal;
using platform::PathScope;
using platform::read_regular_file;
using platform::remove_made;
using platform::walk_path;
using platform::Walked;
using platform::WalkFailure;
using platform::WalkOptions;
namespace {

FsError os_error(std::string_view path, int err) {
  return {std::string(path) + ": " + std::system_category().message(err), FsError::Kind::System,
          err};
}

FsError forbidden(std::string_view path) {
  return {"forbidden path: " + std::string(path), FsError::Kind::Forbidden};
}

FsError not_a_file(std::string_view path, const std::string& why) {
  return {std::string(path) + ": " + why, FsError::Kind::NotAFile};
}

// A walk that did not end: refused if a folder to make was refused or what it reached lies
// outside the scope, so that a refusal does not tell what exists in a denied folder; else the
// system's error.
FsError unresolved(const PathScope& scope, const WalkFailure& failure, std::string_view given) {
  if (failure.error == 0 || !scope.allows_canonical(failure.reached.string())) {
    return forbidden(given);
  }
  return os_error(given, failure.error);
}

std::variant<Walked, WalkFailure> walk_given(std::string_view path, const WalkOptions& options) {
  return walk_path(fs::path(path), options);
}

// Walks `path` and holds what the walk reached to the scope.
FsResult<Walked> walk_in_scope(const PathScope& scope, std::string_view path,
                               const WalkOptions& options) {
  if (!fs::path(path).is_absolute()) return FsError{"path must be absolute: " + std::string(path)};
  auto walked = walk_given(path, options);
  if (auto* failure = std::get_if<WalkFailure>(&walked)) return unresolved(scope, *failure, path);
  if (!admits(scope, std::get<Walked>(walked))) return forbidden(path);
  return std::get<Walked>(std::move(walked));
}

WalkOptions making_folders(const PathScope& scope) {
  WalkOptions options;
  options.may_create = [&scope](const fs::path& built, const std::optional<fs::path>& real) {
    return admits(scope, built, real);
  };
  return options;
}

struct WriteTarget {
  UniqueFd fd;
  bool made = false;  // the file is new
};

// Opens the entry a walk ended at for writing, made with `mode` when missing and `create`. By
// its name in the folder the walk holds, never following a link put there since, and the scope
// judged again on what the open gave (a file made for nothing is removed again).
FsResult<WriteTarget> open_for_write(const PathScope& scope, const Walked& at,
                                     std::string_view given, int flags, bool create, mode_t mode) {
  if (at.name.empty()) return os_error(given, EISDIR);
  flags |= O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
  WriteTarget target;
  if (create) {
    target.fd.reset(::openat(at.folder.get(), at.name.c_str(), flags | O_CREAT | O_EXCL, mode));
    target.made = target.fd.ok();
  }
  if (!target.fd.ok() && (!create || errno == EEXIST)) {
    target.fd.reset(::openat(at.folder.get(), at.name.c_str(), flags));
  }
  if (!target.fd.ok()) return os_error(given, errno);
  if (!admits(scope, at.path(), descriptor_path(target.fd.get()))) {
    if (target.made) ::unlinkat(at.folder.get(), at.name.c_str(), 0);
    return forbidden(given);
  }
  return target;
}

int write_all(int fd, const std::uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Copies the rest of `in` to `out`: in the kernel where it can, else through a buffer.
int copy_contents(int in, int out) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    break;
  }
  std::vector<std::uint8_t> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int err = write_all(out, buffer.data(), static_cast<size_t>(n))) return err;
  }
}

}  // namespace

FsResult<fs::path> resolve_path(const PathScope& scope, std::string_view path, PathUse use) {
  if (use != PathUse::CreateAll) {
    auto walked = walk_in_scope(scope, path, {.last_may_be_missing = use == PathUse::Write});
    if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
    return std::get<Walked>(walked).path();
  }
  // Nothing is made here: the missing part is only named.
  if (!fs::path(path).is_absolute()) return FsError{"path must be absolute: " + std::string(path)};
  auto walked = walk_given(path, {});
  if (const auto* w = std::get_if<Walked>(&walked)) {
    if (!admits(scope, *w)) return forbidden(path);
    return w->path();
  }
  const auto& failure = std::get<WalkFailure>(walked);
  if (failure.error != ENOENT) return unresolved(scope, failure, path);
  if (!scope.allows_canonical(failure.reached.string())) return forbidden(path);
  return failure.reached;
}

FsResult<OpenedFile> fs_open_file(const PathScope& scope, std::string_view path) {
  auto walked = walk_in_scope(scope, path, {});
  if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
  const Walked& w = std::get<Walked>(walked);
  struct stat st {};
  if (::fstat(w.entry.get(), &st) != 0) return os_error(path, errno);
  // A pipe or device is refused before it is opened: opening one can wait or have effects.
  if (auto refusal = mode_refusal(st.st_mode)) return not_a_file(path, *refusal);
  // Opened by its name in the folder the walk holds, never following a link put there since;
  // then judged on what this open gave.
  UniqueFd fd(::openat(w.folder.get(), w.name.c_str(),
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.ok()) return os_error(path, errno);
  if (::fstat(fd.get(), &st) != 0) return os_error(path, errno);
  if (auto refusal = mode_refusal(st.st_mode)) return not_a_file(path, *refusal);
  if (!admits(scope, w.path(), descriptor_path(fd.get()))) return forbidden(path);
  return OpenedFile{std::move(fd), w.path(), static_cast<std::uint64_t>(st.st_size)};
}

FsResult<bool> fs_exists(const PathScope& scope, std::string_view path) {
  if (!fs::path(path).is_absolute()) return FsError{"path must be absolute: " + std::string(path)};
  auto walked = walk_given(path, {});
  if (const auto* w = std::get_if<Walked>(&walked)) {
    if (!admits(scope, *w)) return forbidden(path);
    return true;
  }
  // Missing: answer only for places the scope admits, so nothing is learnt of denied folders.
  const auto& failure = std::get<WalkFailure>(walked);
  if (failure.error == ENOENT && scope.allows_canonical(failure.reached.string())) return false;
  return unresolved(scope, failure, path);
}

FsResult<std::vector<std::uint8_t>> fs_read(const PathScope& scope, std::string_view path) {
  auto opened = fs_open_file(scope, path);
  if (auto* e = std::get_if<FsError>(&opened)) return std::move(*e);
  auto read = read_regular_file<std::vector<std::uint8_t>>(std::get<OpenedFile>(opened).fd.get(),
                                                           kMaxPageRead);
  if (!read) return not_a_file(path, read.error());
  return *std::move(read);
}

FsResult<std::string> fs_read_text(const PathScope& scope, std::string_view path) {
  auto read = fs_read(scope, path);
  if (auto* e = std::get_if<FsError>(&read)) return std::move(*e);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
  std::string text(bytes.begin(), bytes.end());
  if (!is_valid_utf8(text)) {
    return FsError{std::string(path) + ": stream did not contain valid UTF-8"};
  }
  return text;
}

FsResult<std::monostate> fs_write(const PathScope& scope, std::string_view path,
                                  std::span<const std::uint8_t> bytes, WriteOptions options) {
  auto walked = walk_in_scope(scope, path, {.last_may_be_missing = true});
  if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
  auto target = open_for_write(scope, std::get<Walked>(walked), path, options.append ? O_APPEND : 0,
                               options.create, 0666);
  if (auto* e = std::get_if<FsError>(&target)) return std::move(*e);
  const int fd = std::get<WriteTarget>(target).fd.get();
  // Emptied only now that the scope has admitted what was opened.
  struct stat st {};
  if (!options.append && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    return os_error(path, errno);
  }
  if (int err = write_all(fd, bytes.data(), bytes.size())) return os_error(path, err);
  return std::monostate{};
}

FsResult<std::monostate> fs_copy(const PathScope& scope, std::string_view from,
                                 std::string_view to) {
  auto source = fs_open_file(scope, from);
  if (auto* e = std::get_if<FsError>(&source)) return std::move(*e);
  auto walked = walk_in_scope(scope, to, {.last_may_be_missing = true});
  if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);

  const int in = std::get<OpenedFile>(source).fd.get();
  struct stat src {};
  if (::fstat(in, &src) != 0) return os_error(from, errno);
  // Not truncated on opening: copying a file onto itself must not empty it first.
  auto target = open_for_write(scope, std::get<Walked>(walked), to, 0, true, src.st_mode & 0777);
  if (auto* e = std::get_if<FsError>(&target)) return std::move(*e);
  const int out = std::get<WriteTarget>(target).fd.get();
  struct stat dst {};
  if (::fstat(out, &dst) != 0) return os_error(to, errno);
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    return FsError{std::string(to) + ": the source and the destination are the same file"};
  }
  if (::ftruncate(out, 0) != 0) return os_error(to, errno);
  if (int err = copy_contents(in, out)) return os_error(to, err);
  if (::fchmod(out, src.st_mode & 0777) != 0) return os_error(to, errno);
  return std::monostate{};
}

FsResult<std::monostate> fs_mkdir(const PathScope& scope, std::string_view path, bool recursive) {
  if (recursive) {
    // Each missing folder is judged before it is made, in the folder the walk holds.
    auto walked = walk_in_scope(scope, path, making_folders(scope));
    if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
    struct stat st {};
    if (::fstat(std::get<Walked>(walked).entry.get(), &st) != 0) return os_error(path, errno);
    if (!S_ISDIR(st.st_mode)) return os_error(path, ENOTDIR);
    return std::monostate{};
  }
  auto walked = walk_in_scope(scope, path, {.last_may_be_missing = true});
  if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
  const Walked& w = std::get<Walked>(walked);
  if (w.entry.ok()) return os_error(path, EEXIST);
  if (::mkdirat(w.folder.get(), w.name.c_str(), 0777) != 0) return os_error(path, errno);
  if (!admits(scope, w)) {  // the folder was moved out of the scope meanwhile
    ::unlinkat(w.folder.get(), w.name.c_str(), AT_REMOVEDIR);
    return forbidden(path);
  }
  return std::monostate{};
}

FsResult<std::vector<DirEntry>> fs_read_dir(const PathScope& scope, std::string_view path) {
  auto walked = walk_in_scope(scope, path, {});
  if (auto* e = std::get_if<FsError>(&walked)) return std::move(*e);
  const Walked& w = std::get<Walked>(walked);
  UniqueFd fd(::openat(w.entry.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return os_error(path, errno);
  if (!admits(scope, w.path(), descriptor_path(fd.get()))) return forbidden(path);
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) return os_error(path, errno);
  fd.release();  // the stream owns it now
  std::vector<DirEntry> entries;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while listed
      error = errno;
      break;
    }
    entries.push_back(
        {std::string(name), S_ISDIR(st.st_mode), S_ISREG(st.st_mode), S_ISLNK(st.st_mode)});
  }
  ::closedir(dir);
  if (error != 0) return os_error(path, error);
  return entries;
}

}  // namespace lumaquill::shell
