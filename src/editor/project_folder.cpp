#include "editor/project_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "editor/project_names.h"
#include "platform/files/protected_paths.h"
#include "platform/files/regular_file.h"
#include "platform/files/scoped_folder.h"

namespace lumaquill::editor {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

// A new file beside `name` in the folder at `folder_fd`, to be renamed over it once complete.
struct PartialFile {
  int folder_fd = -1;
  std::string name;
  UniqueFd fd;
  ~PartialFile() {
    if (!name.empty()) ::unlinkat(folder_fd, name.c_str(), 0);
  }
};

Result<void> open_partial(int folder_fd, const std::string& target, PartialFile& partial) {
  partial.folder_fd = folder_fd;
  for (int k = 0; k < 100; ++k) {
    std::string name =
        "." + target + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(k);
    UniqueFd fd(::openat(folder_fd, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.ok()) {
      partial.name = std::move(name);
      partial.fd = std::move(fd);
      return Ok{};
    }
    if (errno != EEXIST) return Error{system_text(errno)};
  }
  return Error{system_text(EEXIST)};
}

// Renames the finished file over the target; the directory entry at the target (a link
// included) is what gets replaced.
Result<void> commit(PartialFile& partial, const std::string& target) {
  if (::close(partial.fd.release()) != 0) return Error{system_text(errno)};
  if (::renameat(partial.folder_fd, partial.name.c_str(), partial.folder_fd, target.c_str()) != 0) {
    return Error{system_text(errno)};
  }
  partial.name.clear();
  return Ok{};
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error{system_text(n < 0 ? errno : EIO)};
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Ok{};
}

Result<void> copy_bytes(int from, int to, std::uint64_t size) {
  // The kernel copies without the bytes passing through us; a reflink where the file system can.
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
        done == 0) {
      break;
    }
    if (n < 0) return Error{system_text(errno)};
    if (n == 0) return Ok{};  // the file shrank meanwhile
    done += static_cast<std::uint64_t>(n);
  }
  if (done == size) return Ok{};
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{system_text(errno)};
    if (n == 0) return Ok{};
    if (auto wrote = write_all(to, buffer, static_cast<std::size_t>(n)); !wrote) return wrote;
  }
}

Result<void> copy_in(int folder_fd, const std::string& source, const std::string& target) {
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!from.ok()) return Error{system_text(errno)};
  struct stat st {};
  if (::fstat(from.get(), &st) != 0) return Error{system_text(errno)};
  // A pipe or a device would never end.
  if (auto refusal = platform::mode_refusal(st.st_mode)) return Error{std::move(*refusal)};
  PartialFile partial;
  if (auto opened = open_partial(folder_fd, target, partial); !opened) return opened;
  if (auto copied =
          copy_bytes(from.get(), partial.fd.get(), static_cast<std::uint64_t>(st.st_size));
      !copied) {
    return copied;
  }
  ::fchmod(partial.fd.get(), st.st_mode & 07777);
  return commit(partial, target);
}

Result<void> write_text(int folder_fd, const std::string& name, const std::string& text) {
  PartialFile partial;
  if (auto opened = open_partial(folder_fd, name, partial); !opened) return opened;
  if (auto wrote = write_all(partial.fd.get(), text.data(), text.size()); !wrote) return wrote;
  return commit(partial, name);
}

}  // namespace

Result<void> save_project(const std::string& dir, const std::map<std::string, std::string>& media,
                          const std::string& manifest_name, const std::string& project_json) {
  // Every name is judged before anything is made or copied.
  if (!is_safe_manifest_name(manifest_name)) return Error{"Unsafe manifest name: " + manifest_name};
  for (const auto& [name, source] : media) {
    if (!source.empty() && !is_safe_asset_name(name)) {
      return Error{"Unsafe destination name: " + name};
    }
  }
  // The walk takes an empty path for the working folder; a save names its folder.
  if (dir.empty()) return Error{"Failed to create project folder: " + system_text(ENOENT)};
  const platform::PathScope scope({"**"}, platform::protected_path_patterns());
  auto opened = platform::open_folder_in_scope(scope, dir, nullptr);
  if (const auto* failure = std::get_if<platform::FolderFailure>(&opened)) {
    if (failure->error == 0) return Error{"forbidden path: " + dir};
    return Error{"Failed to create project folder: " + system_text(failure->error)};
  }
  const platform::Walked& folder = std::get<platform::Walked>(opened);
  const int folder_fd = folder.entry.get();

  for (const auto& [name, source] : media) {
    if (source.empty()) continue;
    std::error_code ec;
    const fs::path real_source = fs::canonical(source, ec);
    if (ec) continue;  // gone since the UI listed it
    // The target's own name is not resolved: a link there is replaced, not taken for the file.
    if (real_source == folder.path() / name) continue;
    if (auto copied = copy_in(folder_fd, source, name); !copied) {
      return Error{"Failed to copy " + name + ": " + copied.error()};
    }
  }
  if (auto wrote = write_text(folder_fd, manifest_name, project_json); !wrote) {
    return Error{"Failed to write " + manifest_name + ": " + wrote.error()};
  }
  return Ok{};
}

Result<std::vector<std::string>> prune_project_assets(const std::string& dir,
                                                      const std::vector<std::string>& keep) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Error{"Project folder does not exist"};
  }
  const std::set<std::string, std::less<>> kept(keep.begin(), keep.end());
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return Error{"Failed to read project folder: " + system_text(error)};
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    struct stat entry {};
    if (::fstatat(fd, name.c_str(), &entry, 0) != 0 || !S_ISREG(entry.st_mode)) continue;
    if (!is_valid_utf8(name) || kept.contains(name)) continue;
    if (prune_rule(name) != PruneRule::Deletable) continue;
    if (::unlinkat(fd, name.c_str(), 0) == 0) removed.push_back(name);
  }
  ::closedir(listing);
  return removed;
}

}  // namespace lumaquill::editor
