#include "editor/project_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/bounded_json.h"
#include "base/unique_fd.h"
#include "base/utf8.h"
#include "editor/project_names.h"
#include "platform/files/path_policy.h"
#include "platform/files/regular_file.h"

namespace lumaquill::editor {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

// The deepest project folder a save makes or uses, counted in names from "/".
constexpr std::size_t kMaxProjectDepth = 64;
// The largest media file a save copies, and the largest manifest the prune reads.
constexpr std::uint64_t kMaxMediaCopy = std::uint64_t{256} << 30;
constexpr std::uint64_t kMaxManifest = std::uint64_t{64} << 20;
// The values of the manifest read, a memory of some 400 MB at most.
constexpr std::size_t kMaxManifestValues = 4'000'000;

// Whether `name` in the folder at `folder_fd` is a project manifest of ours ("project.json" or a
// name ending in ".lqp", any letter case, whose text is a JSON object marked "app": "Lumaquill").
// Another program's file of that name does not make the user's folder prunable.
bool is_manifest_file(int folder_fd, const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (lower != "project.json" && !lower.ends_with(".lqp")) return false;
  UniqueFd fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) return false;
  auto text = platform::read_regular_file<std::string>(fd.get(), kMaxManifest);
  if (!text) return false;
  const auto read = parse_bounded_json(*text, {kMaxManifest, kMaxManifestValues});
  if (!read || !read->is_object()) return false;
  const nlohmann::json& manifest = *read;
  const auto app = manifest.find("app");
  return app != manifest.end() && app->is_string() && *app == "Lumaquill";
}

// A new file beside `name` in the folder at `folder_fd`, to be renamed over it once complete:
// "." + name + ".partial-" + the process id + "-" + a number.
constexpr std::string_view kPartialMark = ".partial-";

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
    std::string name = "." + target + std::string(kPartialMark) + std::to_string(::getpid()) + "-" +
                       std::to_string(k);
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

// Renames the finished file, on the disk by then, over the target; the directory entry at the
// target (a link included) is what gets replaced.
Result<void> commit(PartialFile& partial, const std::string& target) {
  if (::fsync(partial.fd.get()) != 0) return Error{system_text(errno)};
  if (::close(partial.fd.release()) != 0) return Error{system_text(errno)};
  if (::renameat(partial.folder_fd, partial.name.c_str(), partial.folder_fd, target.c_str()) != 0) {
    return Error{system_text(errno)};
  }
  partial.name.clear();
  return Ok{};
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `name` is a partial file of a save whose process is gone (killed during a copy): the
// naming of open_partial for a safe target name, with the id of no running process.
bool is_left_partial(std::string_view name) {
  if (!name.starts_with('.')) return false;
  const auto mark = name.rfind(kPartialMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  if (!is_safe_asset_name(name.substr(1, mark - 1))) return false;
  const std::string_view tail = name.substr(mark + kPartialMark.size());
  const auto dash = tail.find('-');
  if (dash == std::string_view::npos || !all_digits(tail.substr(0, dash)) ||
      !all_digits(tail.substr(dash + 1))) {
    return false;
  }
  pid_t pid = 0;
  if (std::from_chars(tail.data(), tail.data() + dash, pid).ec != std::errc{} || pid <= 0 ||
      pid == ::getpid()) {
    return false;
  }
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A save killed during a copy left its partial file, which no manifest names: removed by the
// next save into the folder (regular files only, by their name in the folder held).
void remove_left_partials(int folder_fd) {
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_left_partial(entry->d_name)) left.emplace_back(entry->d_name);
  }
  for (const std::string& name : left) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    }
  }
  ::closedir(listing);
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

Result<void> copy_in(int folder_fd, const platform::InputFile& from, const std::string& target) {
  PartialFile partial;
  if (auto opened = open_partial(folder_fd, target, partial); !opened) return opened;
  if (auto copied = copy_bytes(from.fd.get(), partial.fd.get(), from.size); !copied) return copied;
  struct stat st {};
  if (::fstat(from.fd.get(), &st) == 0) ::fchmod(partial.fd.get(), st.st_mode & 07777);
  return commit(partial, target);
}

Result<void> write_text(int folder_fd, const std::string& name, const std::string& text) {
  PartialFile partial;
  if (auto opened = open_partial(folder_fd, name, partial); !opened) return opened;
  if (auto wrote = write_all(partial.fd.get(), text.data(), text.size()); !wrote) return wrote;
  return commit(partial, name);
}

}  // namespace

Result<SaveReport> save_project(const std::string& dir,
                                const std::map<std::string, std::string>& media,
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
  const platform::PathScope scope = platform::command_path_scope();
  // Every source is opened and judged before the folder is made.
  std::vector<std::pair<std::string, platform::InputFile>> sources;
  SaveReport report;
  for (const auto& [name, source] : media) {
    if (source.empty()) continue;
    auto input = platform::open_input(scope, source, kMaxMediaCopy);
    if (auto* r = std::get_if<platform::PathRefusal>(&input)) {
      // Gone since the UI listed it, or unreadable: skipped; a refused path is an error.
      if (r->kind == platform::PathRefusal::Kind::Missing ||
          r->kind == platform::PathRefusal::Kind::System) {
        report.missing.push_back(name);
        continue;
      }
      return Error{"Failed to copy " + name + ": " + r->text};
    }
    sources.emplace_back(name, std::get<platform::InputFile>(std::move(input)));
  }
  auto opened = platform::open_folder(scope, dir, true, kMaxProjectDepth);
  if (auto* r = std::get_if<platform::PathRefusal>(&opened)) {
    if (r->reason.empty()) return Error{std::move(r->text)};
    return Error{"Failed to create project folder: " + r->reason};
  }
  const platform::OpenFolder& folder = std::get<platform::OpenFolder>(opened);
  const int folder_fd = folder.fd.get();
  remove_left_partials(folder_fd);

  for (const auto& [name, from] : sources) {
    // The target's own name is not resolved: a link there is replaced, not taken for the file.
    if (from.path == folder.path / name) continue;
    if (auto copied = copy_in(folder_fd, from, name); !copied) {
      return Error{"Failed to copy " + name + ": " + copied.error()};
    }
    report.copied.push_back(name);
  }
  if (auto wrote = write_text(folder_fd, manifest_name, project_json); !wrote) {
    return Error{"Failed to write " + manifest_name + ": " + wrote.error()};
  }
  return report;
}

Result<std::vector<std::string>> prune_project_assets(const std::string& dir,
                                                      const std::vector<std::string>& keep) {
  auto opened = platform::open_folder(platform::command_path_scope(), dir, false);
  if (auto* r = std::get_if<platform::PathRefusal>(&opened)) {
    if (r->kind == platform::PathRefusal::Kind::Forbidden ||
        r->kind == platform::PathRefusal::Kind::NotAbsolute) {
      return Error{std::move(r->text)};
    }
    return Error{"Project folder does not exist"};
  }
  const std::set<std::string, std::less<>> kept(keep.begin(), keep.end());
  const int fd = ::openat(std::get<platform::OpenFolder>(opened).fd.get(), ".",
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return Error{"Failed to read project folder: " + system_text(error)};
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  // Only a project's own folder is pruned: one that holds a manifest that reads as JSON.
  const bool is_project = std::any_of(names.begin(), names.end(), [fd](const std::string& name) {
    return is_manifest_file(fd, name);
  });
  if (!is_project) {
    ::closedir(listing);
    return Error{"Not a project folder (no project manifest): " + dir};
  }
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
