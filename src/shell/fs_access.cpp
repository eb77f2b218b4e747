/*
 * Checks paths against a `PathScope` and runs the file commands on those that pass. Each command
 * first calls `resolve_path` with the use it intends, and opens, creates or lists only the
 * canonical path it gets back, while error texts quote the path as given. The helpers report
 * failure as an errno value, which `os_error` turns into the `FsError` for the page. No state
 * outlives a call; what matters is the order within one: resolve, open, then look at the open
 * descriptor.
 */
#include "shell/fs_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "shell/utf8.h"

namespace lumaquill::shell {
namespace fs = std::filesystem;
namespace {

// Links followed by hand for a write before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;

// Takes the error number as an argument, so it is read before the string building here can change
// errno. ENOENT on /a/b reads "/a/b: No such file or directory".
FsError os_error(std::string_view path, int err) {
  return {std::string(path) + ": " + std::system_category().message(err)};
}

FsError forbidden(std::string_view path) { return {"forbidden path: " + std::string(path)}; }

// A path that could not be resolved: refused if what can be resolved of it is out of scope,
// else the system's error.
FsError unresolved(const PathScope& scope, const fs::path& p, std::string_view given, int err) {
  std::error_code ec;
  // The leading part that exists is resolved and the rest appended in normal form, so a missing
  // file in a denied folder is judged by that folder. If even this fails, the answer is the
  // refusal.
  const fs::path weak = fs::weakly_canonical(p, ec);
  if (ec || !scope.allows_canonical(weak.string())) return forbidden(given);
  return os_error(given, err);
}

// Where writing `p` lands: the canonical form of an existing file, the canonical folder plus the
// name of a new one, and for a link the place it points to, dangling or not.
std::variant<fs::path, int> write_target(fs::path p) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code ec;
    struct stat st {};
    // lstat, not stat: stat would report a dangling link as missing, and the place it points to
    // would never be checked.
    if (::lstat(p.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        // Succeeds when the whole chain of links ends at something that exists. Otherwise one link
        // is followed by hand and the loop looks again.
        if (fs::path c = fs::canonical(p, ec); !ec) return c;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) return ec.value();
        // A relative target counts from the folder of the link: /a/link to "../b/new" becomes
        // /a/../b/new, and the next round, finding nothing there, canonicalises the parent and
        // returns /b/new.
        p = target.is_absolute() ? target : p.parent_path() / target;
        continue;
      }
      fs::path c = fs::canonical(p, ec);
      if (ec) return ec.value();
      return c;
    }
    // Only a missing name may be a new file; any other failure, such as a folder that may not be
    // searched, goes back to the caller.
    if (errno != ENOENT) return errno;
    const fs::path parent = fs::canonical(p.parent_path(), ec);
    if (ec) return ec.value();
    return parent / p.filename();
  }
  // Reached by links that point at each other, or by a chain still dangling after 40 hops.
  return ELOOP;
}

// Owns one descriptor and closes it on every way out. It may hold -1 from a failed open; errno is
// still that of the open when `ok` is asked, since the constructor makes no system call. Copying
// is barred because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Returns 0 or an errno value. A write may take only part: of 10 bytes with 4 taken, the next
// round starts at the fifth with 6 to go. An empty input makes no call at all.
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
    // The null offsets make the kernel move both file positions, so the buffered loop below can
    // take over where this one stopped.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // These errors mean that the kernel cannot copy between this pair of files, not that the copy
    // failed; others, such as a full disk, end it.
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

// The gate of all commands. A relative path is refused, as its meaning would hang on the working
// folder. The scope is asked about the canonical result, so a link in an admitted folder that
// leads to a denied one is judged by where it leads.
FsResult<fs::path> resolve_path(const PathScope& scope, std::string_view path, PathUse use) {
  const fs::path p(path);
  if (!p.is_absolute()) return FsError{"path must be absolute: " + std::string(path)};
  std::error_code ec;
  fs::path resolved;
  switch (use) {
    case PathUse::Read:
      resolved = fs::canonical(p, ec);
      if (ec) return unresolved(scope, p, path, ec.value());
      break;
    case PathUse::Write: {
      auto target = write_target(p);
      if (auto* err = std::get_if<int>(&target)) return unresolved(scope, p, path, *err);
      resolved = std::get<fs::path>(std::move(target));
      break;
    }
    case PathUse::CreateAll:
      // Links in the missing part cannot exist yet, and mkdir does not follow a link that
      // appears there later.
      resolved = fs::weakly_canonical(p, ec);
      if (ec) return os_error(path, ec.value());
      break;
  }
  if (!scope.allows_canonical(resolved.string())) return forbidden(path);
  return resolved;
}

FsResult<bool> fs_exists(const PathScope& scope, std::string_view path) {
  auto resolved = resolve_path(scope, path, PathUse::Read);
  if (std::holds_alternative<fs::path>(resolved)) return true;
  const fs::path p(path);
  std::error_code ec;
  // The first error stands for a relative path, for something that exists but was refused, and for
  // any failure other than absence.
  if (!p.is_absolute() || fs::exists(p, ec) || (ec && ec.value() != ENOENT)) {
    return std::get<FsError>(std::move(resolved));
  }
  // Missing: answer only for places the scope admits, so nothing is learnt of denied folders.
  const fs::path weak = fs::weakly_canonical(p, ec);
  if (ec || !scope.allows_canonical(weak.string())) return forbidden(path);
  return false;
}

FsResult<std::vector<std::uint8_t>> fs_read(const PathScope& scope, std::string_view path) {
  auto resolved = resolve_path(scope, path, PathUse::Read);
  if (auto* e = std::get_if<FsError>(&resolved)) return std::move(*e);
  const Fd fd(::open(std::get<fs::path>(resolved).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.ok()) return os_error(path, errno);
  // Asked of the descriptor, not the path, so the answer is about the file that was opened. A
  // folder can be opened read-only, hence the check below.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(path, errno);
  if (S_ISDIR(st.st_mode)) return os_error(path, EISDIR);
  std::vector<std::uint8_t> bytes;
  // Files of /proc and the like report no size, so read until the end in any case.
  bytes.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 65536);
  size_t used = 0;
  for (;;) {
    // A full buffer does not prove the end. A file of 100 bytes fills its 100, the buffer grows to
    // 200, the next read returns 0, and the result is cut back to 100.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(path, errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

FsResult<std::string> fs_read_text(const PathScope& scope, std::string_view path) {
  auto read = fs_read(scope, path);
  if (auto* e = std::get_if<FsError>(&read)) return std::move(*e);
  const auto& bytes = std::get<std::vector<std::uint8_t>>(read);
  std::string text(bytes.begin(), bytes.end());
  // Text that the repair would change is refused, so the page never gets silently altered
  // contents.
  if (to_valid_utf8(text) != text) {
    return FsError{std::string(path) + ": stream did not contain valid UTF-8"};
  }
  return text;
}

FsResult<std::monostate> fs_write(const PathScope& scope, std::string_view path,
                                  std::span<const std::uint8_t> bytes, WriteOptions options) {
  auto resolved = resolve_path(scope, path, PathUse::Write);
  if (auto* e = std::get_if<FsError>(&resolved)) return std::move(*e);
  // O_NOFOLLOW is no loss for links: `write_target` has already replaced a link by its target.
  // Without `create`, a missing file fails with ENOENT.
  int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (options.append ? O_APPEND : O_TRUNC);
  if (options.create) flags |= O_CREAT;
  const Fd fd(::open(std::get<fs::path>(resolved).c_str(), flags, 0666));
  if (!fd.ok()) return os_error(path, errno);
  if (int err = write_all(fd.get(), bytes.data(), bytes.size())) return os_error(path, err);
  return std::monostate{};
}

FsResult<std::monostate> fs_copy(const PathScope& scope, std::string_view from,
                                 std::string_view to) {
  // Both paths must pass before either file is opened, so a refused source leaves no new, empty
  // destination behind.
  auto source = resolve_path(scope, from, PathUse::Read);
  if (auto* e = std::get_if<FsError>(&source)) return std::move(*e);
  auto target = resolve_path(scope, to, PathUse::Write);
  if (auto* e = std::get_if<FsError>(&target)) return std::move(*e);

  const Fd in(::open(std::get<fs::path>(source).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in.ok()) return os_error(from, errno);
  struct stat src {};
  if (::fstat(in.get(), &src) != 0) return os_error(from, errno);
  if (!S_ISREG(src.st_mode)) return os_error(from, S_ISDIR(src.st_mode) ? EISDIR : EINVAL);
  // Not truncated on opening: copying a file onto itself must not empty it first.
  const Fd out(::open(std::get<fs::path>(target).c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, src.st_mode & 0777));
  if (!out.ok()) return os_error(to, errno);
  struct stat dst {};
  if (::fstat(out.get(), &dst) != 0) return os_error(to, errno);
  // Device and inode together identify a file, so two hard links to it are caught too, which
  // comparing paths would miss.
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    return FsError{std::string(to) + ": the source and the destination are the same file"};
  }
  if (::ftruncate(out.get(), 0) != 0) return os_error(to, errno);
  if (int err = copy_contents(in.get(), out.get())) return os_error(to, err);
  // The mode given to open counts only for a new file and is reduced by the umask; this sets it in
  // both cases. The mask drops the set-id bits: 04755 becomes 0755.
  if (::fchmod(out.get(), src.st_mode & 0777) != 0) return os_error(to, errno);
  return std::monostate{};
}

FsResult<std::monostate> fs_mkdir(const PathScope& scope, std::string_view path, bool recursive) {
  auto resolved = resolve_path(scope, path, recursive ? PathUse::CreateAll : PathUse::Write);
  if (auto* e = std::get_if<FsError>(&resolved)) return std::move(*e);
  const fs::path& dir = std::get<fs::path>(resolved);
  std::error_code ec;
  if (recursive) {
    // An existing folder is a success here, whereas the plain mkdir below fails with EEXIST.
    fs::create_directories(dir, ec);
    if (ec) return os_error(path, ec.value());
    if (!fs::is_directory(dir, ec)) return os_error(path, ENOTDIR);
    return std::monostate{};
  }
  if (::mkdir(dir.c_str(), 0777) != 0) return os_error(path, errno);
  return std::monostate{};
}

FsResult<std::vector<DirEntry>> fs_read_dir(const PathScope& scope, std::string_view path) {
  auto resolved = resolve_path(scope, path, PathUse::Read);
  if (auto* e = std::get_if<FsError>(&resolved)) return std::move(*e);
  std::error_code ec;
  std::vector<DirEntry> entries;
  for (fs::directory_iterator it(std::get<fs::path>(resolved), ec), end; !ec && it != end;
       it.increment(ec)) {
    // The status of the entry itself, not of a link's target: a link to a folder has only
    // `is_symlink` set, and a dangling one is no error.
    const fs::file_status s = it->symlink_status(ec);
    if (ec) break;
    entries.push_back({it->path().filename().string(), fs::is_directory(s), fs::is_regular_file(s),
                       fs::is_symlink(s)});
  }
  // An error midway discards the entries gathered so far; a partial list is never passed off as
  // the whole.
  if (ec) return os_error(path, ec.value());
  return entries;
}

}  // namespace lumaquill::shell
