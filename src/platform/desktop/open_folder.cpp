#include "platform/desktop/open_folder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace lumaquill::platform {
namespace {

std::string append_line(const char* file, const std::string& line) {
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  std::string error;
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    error = std::strerror(errno);
  }
  ::close(fd);
  return error;
}

// Starts `argv` detached from us: no terminal streams, none of our descriptors, default
// signal handling (we ignore SIGPIPE, and ignored signals survive exec).
std::string spawn_detached(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Descriptors opened elsewhere without close-on-exec (pipes to FFmpeg) must not leak into the
  // file manager, which would keep them open for as long as its window stays.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t defaults, mask;
  sigfillset(&defaults);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::strerror(rc);

  // The opener usually ends soon, but may stay while the file manager runs; a thread of its own
  // collects its exit status so that no zombie is left and the caller does not wait.
  try {
    std::thread([pid] {
      pthread_setname_np(pthread_self(), "opener-reaper");
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until we exit, which harms nothing else.
  }
  return {};
}

}  // namespace

std::string open_folder(const std::filesystem::path& folder) {
  const std::vector<std::string> argv = {"xdg-open", folder.string()};
  if (const char* log = std::getenv("LQ_TEST_OPENER_LOG"); log && *log) {
    const auto line =
        nlohmann::json(argv).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return append_line(log, line + "\n");
  }
  return spawn_detached(argv);
}

}  // namespace lumaquill::platform
