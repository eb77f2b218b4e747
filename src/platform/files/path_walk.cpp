/*
 * Resolves an absolute path in user space, holding a descriptor for each folder on the way. The
 * walk keeps a stack of opened steps, with "/" at the bottom, and a queue of names still to open;
 * a link puts its target's names at the front of the queue, and ".." pops the stack. It ends with
 * handles on the last folder and entry, or with an errno and the path it was heading for. Scope
 * checks then compare both the path built from the stack and the one the kernel reports.
 */
#include "platform/files/path_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace lumaquill::platform {
namespace fs = std::filesystem;
namespace {

// Links followed in one walk before giving up, as the kernel's own limit.
constexpr int kMaxLinkHops = 40;
// A folder made and removed again by someone else between our steps is made again this often.
constexpr int kMaxRemakes = 8;

struct Step {
  UniqueFd fd;
  std::string name;  // empty for "/"
};

// Puts the names of `path` before those already in `names`, skipping empty ones and ".".
void prepend_names(std::deque<std::string>& names, std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (std::string_view part = path.substr(start, end - start); !part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  names.insert(names.begin(), parts.begin(), parts.end());
}

fs::path built(const std::vector<Step>& steps) {
  fs::path p = "/";
  // Step 0 is the root, which has no name to add.
  for (size_t i = 1; i < steps.size(); ++i) p /= steps[i].name;
  return p;
}

WalkFailure failure(int error, const std::vector<Step>& steps, const std::string& name,
                    const std::deque<std::string>& rest) {
  fs::path p = built(steps) / name;
  for (const auto& r : rest) p /= r;
  // The remaining names were never opened, so their ".." can only be folded as text here; scope
  // patterns need a path without them.
  return {error, p.lexically_normal()};
}

std::variant<std::string, int> link_target(int fd) {
  std::string target(256, '\0');
  for (;;) {
    // The empty name reads the link that `fd` holds, not whatever is at its name by now.
    const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
    if (n < 0) return errno;
    // A result that fills the buffer may have been cut short, so the size is doubled (256, 512,
    // ...) and the link read again.
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(2 * target.size());
  }
}

int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace

std::optional<fs::path> descriptor_path(int fd) {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return p;
}

std::optional<fs::path> Walked::real_path() const {
  auto folder_now = descriptor_path(folder.get());
  // An empty name means the walk ended at "/", where the folder is the entry.
  if (!folder_now || name.empty()) return folder_now;
  return *folder_now / name;
}

std::variant<Walked, WalkFailure> walk_path(const fs::path& path, const WalkOptions& options) {
  if (!path.is_absolute()) return WalkFailure{EINVAL, path};
  std::vector<Step> steps;
  if (UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); root.ok()) {
    steps.push_back({std::move(root), ""});
  } else {
    return WalkFailure{errno, path};
  }
  std::deque<std::string> rest;
  prepend_names(rest, path.native());
  int hops = 0;
  int remakes = 0;
  bool remaking = false;
  std::string missing;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      // At the root ".." stays there, as in the kernel, so the stack never becomes empty.
      if (steps.size() > 1) steps.pop_back();
      continue;
    }
    const int at = steps.back().fd.get();
    // O_PATH needs no read permission on the entry and, with O_NOFOLLOW, gives a handle on a link
    // itself instead of failing.
    UniqueFd fd(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
      const int error = errno;
      if (error == ENOENT && options.may_create) {
        // Back here for the name just made: someone removed it again in between.
        if (remaking && ++remakes > kMaxRemakes) return failure(error, steps, name, rest);
        std::optional<fs::path> real = descriptor_path(at);
        if (real) *real /= name;
        if (!options.may_create(built(steps) / name, real)) return failure(0, steps, name, rest);
        if (::mkdirat(at, name.c_str(), 0777) == 0) {
          // Only folders this walk made are recorded, not ones that turned out to exist. The
          // parent is duplicated because the stack closes its own descriptor.
          if (options.made != nullptr) options.made->push_back({UniqueFd(duplicate(at)), name});
        } else if (errno != EEXIST) {
          return failure(errno, steps, name, rest);
        }
        remaking = true;
        rest.push_front(std::move(name));  // opened like any other name, link or not
        continue;
      }
      // Reached for ENOENT only when may_create is unset, so making folders takes precedence over
      // last_may_be_missing.
      if (error == ENOENT && rest.empty() && options.last_may_be_missing) {
        missing = std::move(name);
        break;
      }
      return failure(error, steps, name, rest);
    }
    remaking = false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure(errno, steps, name, rest);
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return failure(ELOOP, steps, name, rest);
      auto target = link_target(fd.get());
      if (const int* error = std::get_if<int>(&target)) return failure(*error, steps, name, rest);
      const std::string& to = std::get<std::string>(target);
      // An absolute target starts again from the root. A relative one goes on from the link's
      // folder, which is still on top because the link was never pushed: with l linking to "/c/d",
      // "/a/l/../b" ends at "/c/b".
      if (to.starts_with('/')) steps.resize(1);
      prepend_names(rest, to);
      continue;
    }
    if (!rest.empty() && !S_ISDIR(st.st_mode)) return failure(ENOTDIR, steps, name, rest);
    steps.push_back({std::move(fd), std::move(name)});
  }

  Walked walked;
  if (!missing.empty()) {
    walked.folder_path = built(steps);
    walked.folder = std::move(steps.back().fd);
    walked.name = std::move(missing);
  } else if (steps.size() == 1) {
    walked.folder_path = "/";
    // Folder and entry are both "/" here, and each needs a descriptor of its own to close.
    walked.entry = UniqueFd(duplicate(steps.back().fd.get()));
    walked.folder = std::move(steps.back().fd);
    if (!walked.entry.ok()) return WalkFailure{errno, "/"};
  } else {
    Step last = std::move(steps.back());
    steps.pop_back();
    walked.folder_path = built(steps);
    walked.folder = std::move(steps.back().fd);
    walked.name = std::move(last.name);
    walked.entry = std::move(last.fd);
  }
  return walked;
}

bool admits(const PathScope& scope, const fs::path& built, const std::optional<fs::path>& real) {
  if (!scope.allows_canonical(built.string())) return false;
  // A folder outside what this process can name has no absolute path; nothing admits it.
  return !real || (real->is_absolute() && scope.allows_canonical(real->string()));
}

bool admits(const PathScope& scope, const Walked& walked) {
  return admits(scope, walked.path(), walked.real_path());
}

void remove_made(std::vector<MadeFolder>& made) {
  // Reverse order removes a child before its parent. A folder that someone has filled meanwhile
  // makes unlinkat fail and stays, which is ignored.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    ::unlinkat(it->parent.get(), it->name.c_str(), AT_REMOVEDIR);
  }
  made.clear();
}

}  // namespace lumaquill::platform
