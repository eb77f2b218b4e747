#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace lumaquill::platform::process {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

// The child's events, filled by its reader thread. Bounded: a child that writes faster than
// its events are taken waits on its pipe, as it would on a terminal; once the taker has let go
// of the queue, events are dropped instead.
class EventQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;

  void push(ChildEvent event) {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return abandoned_ || queued_.size() < kCapacity; });
    if (abandoned_) return;
    queued_.push_back(std::move(event));
    ready_.notify_one();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  void abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    queued_.clear();
    space_.notify_all();
  }
  std::optional<ChildEvent> pop(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return !queued_.empty() || closed_; };
    if (timeout) {
      if (!ready_.wait_for(lock, *timeout, ready)) return std::nullopt;
    } else {
      ready_.wait(lock, ready);
    }
    if (queued_.empty()) return std::nullopt;
    auto event = std::move(queued_.front());
    queued_.pop_front();
    space_.notify_one();
    return event;
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_ && queued_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<ChildEvent> queued_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// Whether the pid may still be signalled: false once it has been reaped, so a signal never
// reaches a process that took its number later. A child leading its own group is signalled
// with the group, so what it started (a shell's commands) does not outlive it holding its
// output open.
class PidGuard {
 public:
  PidGuard(pid_t pid, bool group) : pid_(pid), group_(group) {}
  void signal(int sig) {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(group_ ? -pid_ : pid_, sig);
  }
  // What `look` makes of the pid, while it still names our child.
  template <class Look>
  auto while_ours(Look&& look) -> decltype(look(pid_t{})) {
    std::lock_guard lock(mutex_);
    if (reaped_) return {};
    return look(pid_);
  }
  void mark_reaped() {
    std::lock_guard lock(mutex_);
    reaped_ = true;
  }
  pid_t pid() const { return pid_; }

 private:
  const pid_t pid_;
  const bool group_;
  std::mutex mutex_;
  bool reaped_ = false;
};

// Cuts a stream into lines: at LF, or at CR while the data holds no LF. A line longer than
// the limit is handed on in pieces rather than held without end.
class LineSplitter {
 public:
  static constexpr std::size_t kLongest = 64 * 1024;

  template <class Emit>
  void feed(const char* data, std::size_t size, Emit&& emit) {
    pending_.append(data, size);
    std::size_t start = 0;
    for (;;) {
      const std::string_view rest(pending_.data() + start, pending_.size() - start);
      auto end = rest.find('\n');
      if (end == std::string_view::npos) end = rest.find('\r');
      if (end == std::string_view::npos) {
        if (rest.size() >= kLongest) {
          emit(std::string(rest));
          start = pending_.size();
        }
        break;
      }
      emit(std::string(rest.substr(0, end + 1)));
      start += end + 1;
    }
    pending_.erase(0, start);
  }
  template <class Emit>
  void finish(Emit&& emit) {
    if (!pending_.empty()) emit(std::move(pending_));
    pending_.clear();
  }

 private:
  std::string pending_;
};

Terminated termination(int status) {
  Terminated t;
  if (WIFEXITED(status)) t.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) t.signal = WTERMSIG(status);
  return t;
}

// Reads both outputs until they end, then waits for the child and reports how it ended.
void read_child(UniqueFd out, UniqueFd err, std::shared_ptr<EventQueue> queue,
                std::shared_ptr<PidGuard> pid) {
  pthread_setname_np(pthread_self(), "child-reader");
  LineSplitter out_lines, err_lines;
  pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  char buffer[16 * 1024];
  int open_streams = 2;
  while (open_streams > 0) {
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      queue->push(ChildError{"reading the child's output failed: " + system_text(errno)});
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      auto& lines = i == 0 ? out_lines : err_lines;
      const auto emit = [&](std::string line) {
        if (i == 0) {
          queue->push(OutputLine{std::move(line)});
        } else {
          queue->push(ErrorOutputLine{std::move(line)});
        }
      };
      if (got <= 0) {
        lines.finish(emit);
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      lines.feed(buffer, static_cast<std::size_t>(got), emit);
    }
  }
  out.reset();
  err.reset();
  // Waits without reaping first, so a signal sent meanwhile still finds our child.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid->pid()), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  pid->mark_reaped();
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid->pid(), &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done == pid->pid()) {
    queue->push(termination(status));
  } else {
    queue->push(ChildError{"waiting for the child failed: " + system_text(errno)});
    queue->push(Terminated{});
  }
  queue->close();
}

class QueueEvents final : public ChildEvents {
 public:
  explicit QueueEvents(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}
  ~QueueEvents() override { queue_->abandon(); }
  std::optional<ChildEvent> next(std::optional<std::chrono::milliseconds> timeout) override {
    return queue_->pop(timeout);
  }
  bool closed() const override { return queue_->closed(); }

 private:
  std::shared_ptr<EventQueue> queue_;
};

// The whole text of a small /proc file; empty when it cannot be read.
std::string proc_text(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return {};
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || text.size() > 16 * 1024) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

bool read_number(std::string_view text, std::uint64_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end != text.data();
}

// utime and stime of /proc/<pid>/stat (fields 14 and 15), counted after the command name's
// closing parenthesis, which the name itself may hold; rchar of /proc/<pid>/io.
std::optional<ChildWork> work_of(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid) + "/";
  const std::string stat = proc_text(base + "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  // After the parenthesis come field 3 (the state) onwards: utime is the 12th of them.
  for (int field = 3; field < 14; ++field) {
    const auto space = rest.find(' ', 1);
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  std::uint64_t utime = 0, stime = 0;
  if (!read_number(rest, utime)) return std::nullopt;
  rest.remove_prefix(std::min(rest.find(' ', 1), rest.size()));
  if (!read_number(rest, stime)) return std::nullopt;
  ChildWork work{.cpu_ticks = utime + stime};
  const std::string io = proc_text(base + "io");
  if (const auto at = io.find("rchar:"); at != std::string::npos) {
    (void)read_number(std::string_view(io).substr(at + 6), work.bytes_read);
  }
  return work;
}

class SpawnedChild final : public Child {
 public:
  explicit SpawnedChild(std::shared_ptr<PidGuard> pid) : pid_(std::move(pid)) {}
  int pid() const override { return pid_->pid(); }
  std::optional<ChildWork> work() const override { return pid_->while_ours(work_of); }
  void kill(int signal) override { pid_->signal(signal); }

 private:
  std::shared_ptr<PidGuard> pid_;
};

// Frees what posix_spawn's setup allocated, whichever way the spawn goes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Every signal, glibc's two internal ones (32 and 33) too: sigfillset leaves them out, and
// posix_spawn then sets them to be ignored in the child, which an exec keeps.
sigset_t every_signal() {
  sigset_t all;
  std::memset(&all, 0xff, sizeof all);
  return all;
}

// Above every number a child is given, so that placing one descriptor never overwrites
// another still to be placed.
constexpr int kStagingFloor = 100;

}  // namespace

std::string describe(const Terminated& t) {
  if (t.code) return "exit code " + std::to_string(*t.code);
  if (t.signal) {
    const char* name = ::strsignal(*t.signal);
    return "signal " + std::to_string(*t.signal) + (name ? std::string(" (") + name + ")" : "");
  }
  return "no exit status";
}

Result<Pipe> make_pipe(std::size_t capacity) {
  ignore_sigpipe();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error{"cannot make a pipe: " + system_text(errno)};
  if (capacity > 0) (void)::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(capacity));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<void> write_all(int fd, const void* data, std::size_t size) {
  ignore_sigpipe();
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{system_text(errno)};
    }
    if (n == 0) return Error{"the pipe accepted no bytes"};
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return Ok{};
}

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

Result<Spawned> spawn(Command command) {
  ignore_sigpipe();
  auto out = make_pipe();
  if (!out) return Error{out.error()};
  auto err = make_pipe();
  if (!err) return Error{err.error()};

  std::vector<UniqueFd> staged;
  int first_unused = 3;
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err->write.get(), 2);
  for (auto& [child_fd, fd] : command.inherit) {
    // dup2 onto the same number would leave close-on-exec set; a staged copy never collides.
    const int copy = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kStagingFloor);
    if (copy < 0) return Error{"cannot pass a descriptor: " + system_text(errno)};
    staged.emplace_back(copy);
    posix_spawn_file_actions_adddup2(&setup.actions, copy, child_fd);
    first_unused = std::max(first_unused, child_fd + 1);
  }
  // Descriptors we did not open ourselves (inherited from whoever started us) may lack
  // close-on-exec: the child gets none of them.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_unused);

  const sigset_t all = every_signal();
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (command.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  posix_spawnattr_setflags(&setup.attr, flags);

  const std::string program = command.program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : command.args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) return Error{program + ": " + system_text(rc)};

  // Our copies of the child's ends go now: the child sees the end of a pipe only once no
  // process of ours holds its other end.
  out->write.reset();
  err->write.reset();
  staged.clear();
  command.inherit.clear();

  auto queue = std::make_shared<EventQueue>();
  auto guard = std::make_shared<PidGuard>(pid, command.own_process_group);
  std::thread(read_child, std::move(out->read), std::move(err->read), queue, guard).detach();
  return Spawned{std::make_unique<QueueEvents>(queue), std::make_unique<SpawnedChild>(guard)};
}

Result<void> launch_detached(const std::filesystem::path& program, std::vector<std::string> args,
                             std::optional<std::vector<std::string>> environment) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  const sigset_t all = every_signal();
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  const std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (auto& entry : *environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  char* const* const env = environment ? envp.data() : environ;

  // Everything the intermediate child uses is made above: after a fork of a threaded process it
  // may not allocate. _Fork runs no fork handlers, and glibc's posix_spawn neither allocates
  // nor takes locks; the child's exit status is posix_spawn's error number.
  const pid_t middle = ::_Fork();
  if (middle < 0) return Error{path + ": " + system_text(errno)};
  if (middle == 0) {
    pid_t pid = 0;
    _exit(::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), env));
  }
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(middle, &status, 0);
  } while (done < 0 && errno == EINTR);
  if (done != middle) return Error{path + ": waiting for the start failed: " + system_text(errno)};
  if (!WIFEXITED(status)) return Error{path + ": the start was interrupted"};
  if (const int rc = WEXITSTATUS(status); rc != 0) return Error{path + ": " + system_text(rc)};
  return Ok{};
}

Result<Finished> run_to_end(Command command, std::optional<std::chrono::milliseconds> limit) {
  return run_to_end(std::move(command), RunLimits{.total = limit});
}

Result<Finished> run_to_end(Command command, const RunLimits& limits, const LineObserver& observe,
                            const WorkObserver& observe_work) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  auto spawned = spawn(std::move(command));
  if (!spawned) return Error{spawned.error()};
  Finished finished;
  const auto start = Clock::now();
  auto last_progress = start;
  std::vector<std::uintmax_t> sizes(limits.watched.size(), 0);
  ChildWork work;
  // Whether the child worked or a watched file grew since the last look.
  const auto grew = [&] {
    bool any = false;
    if (const auto now = spawned->child->work()) {
      any = now->cpu_ticks > work.cpu_ticks || now->bytes_read > work.bytes_read;
      work = *now;
      if (observe_work) observe_work(work);
    }
    for (std::size_t i = 0; i < limits.watched.size(); ++i) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(limits.watched[i], ec);
      if (!ec && size > sizes[i]) {
        sizes[i] = size;
        any = true;
      }
    }
    return any;
  };
  // The child's work and the watched files are looked at this often, whatever it writes.
  constexpr milliseconds kLook{250};
  const bool looks = limits.stall || observe_work;
  auto next_look = start + kLook;
  bool killed = false;
  for (;;) {
    std::optional<milliseconds> wait;
    if (!killed) {
      const auto now = Clock::now();
      const auto left = [&](Clock::time_point until) {
        return std::max(std::chrono::duration_cast<milliseconds>(until - now), milliseconds(0));
      };
      if (limits.total) wait = left(start + *limits.total);
      if (looks) wait = wait ? std::min(*wait, left(next_look)) : left(next_look);
    }
    auto event = spawned->events->next(wait);
    if (!event && spawned->events->closed()) break;
    const auto now = Clock::now();
    if (!killed && looks && now >= next_look) {
      if (grew()) last_progress = now;
      next_look = now + kLook;
    }
    if (!event) {
      if (killed) continue;
      if (limits.total && now - start >= *limits.total) {
        finished.timed_out = true;
      } else if (limits.stall && now - last_progress >= *limits.stall) {
        finished.stalled = true;
      } else {
        continue;
      }
      killed = true;
      spawned->child->kill(SIGKILL);
      continue;
    }
    if (auto* line = std::get_if<OutputLine>(&*event)) {
      last_progress = now;
      if (observe) observe(line->bytes);
      finished.output += line->bytes;
    } else if (auto* eline = std::get_if<ErrorOutputLine>(&*event)) {
      last_progress = now;
      if (observe) observe(eline->bytes);
      finished.error_output += eline->bytes;
    } else if (auto* t = std::get_if<Terminated>(&*event)) {
      finished.status = *t;
    }
  }
  return finished;
}

std::optional<std::filesystem::path> find_on_path(const std::string& name,
                                                  std::optional<std::string> search_path) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  if (!search_path) {
    const char* env = std::getenv("PATH");
    search_path = env ? env : "";
  }
  std::stringstream dirs(*search_path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;  // an empty entry would mean the working folder
    const auto candidate = std::filesystem::path(dir) / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace lumaquill::platform::process
