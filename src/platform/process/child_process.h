#pragma once

// Child processes started without a shell: an ordered argument list, standard input from
// /dev/null, standard output and error read as lines, extra descriptors handed down at fixed
// numbers. Every descriptor we open is close-on-exec, so a child holds only what it is given
// (a pipe's write end kept by a later child would hide the end of input from the first).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace lumaquill::platform::process {

using lumaquill::UniqueFd;

// Both ends of a pipe, each close-on-exec.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};
// With `capacity`, the pipe holds that many bytes when the system allows it (fewer round trips
// for large frames); otherwise it keeps the system's default.
Result<Pipe> make_pipe(std::size_t capacity = 0);

// Writes all of `size` bytes; an error (EPIPE when the reader has gone) or a write that
// accepts nothing is a failure. Retries on EINTR.
Result<void> write_all(int fd, const void* data, std::size_t size);

// What a started child reports, in order. Output lines keep their terminator: a line ends at
// LF, or at CR when the data read so far holds no LF; what is left at the end of the stream is
// a last line without one.
struct OutputLine {
  std::string bytes;
};
struct ErrorOutputLine {
  std::string bytes;
};
struct ChildError {
  std::string text;
};
struct Terminated {
  std::optional<int> code;    // the exit status when the child exited
  std::optional<int> signal;  // the signal that ended it otherwise
};
using ChildEvent = std::variant<OutputLine, ErrorOutputLine, ChildError, Terminated>;

// "exit code 0", "signal 9 (Killed)": the termination as the log shows it.
std::string describe(const Terminated& t);

class ChildEvents {
 public:
  virtual ~ChildEvents() = default;
  // The next event; waits for one. None once the child has exited and both outputs are
  // drained (the last event before that is the Terminated one). With a timeout, also none
  // when it passes; `closed()` tells the two apart.
  virtual std::optional<ChildEvent> next(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
  virtual bool closed() const = 0;
};

// What a child has done so far, as the system counts it: both only grow while it works, and
// neither while it waits on a pipe, a FIFO or a device that gives nothing.
struct ChildWork {
  std::uint64_t cpu_ticks = 0;   // processor time of all its threads, in clock ticks
  std::uint64_t bytes_read = 0;  // what its reads returned, from files and pipes alike
};

// A started child. Dropping the handle neither waits for nor ends the process: the reaper
// thread collects it whenever it exits.
class Child {
 public:
  virtual ~Child() = default;
  virtual int pid() const = 0;
  // The child's work so far; none once it has been reaped or when the system does not say.
  virtual std::optional<ChildWork> work() const = 0;
  // Sends a signal to the child (SIGKILL to end it at once), and to all of its process group
  // when it has one of its own; nothing once it has been reaped.
  virtual void kill(int signal) = 0;
};

struct Spawned {
  std::unique_ptr<ChildEvents> events;
  std::unique_ptr<Child> child;
};

// What to run. `program` is a path (no search on PATH); extra descriptors appear in the child
// under the given numbers (3, 4, ...), and the parent's copies are closed by `spawn`.
struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::vector<std::pair<int, UniqueFd>> inherit;
  // A process group of its own: a signal to ours (Ctrl+C in a terminal) does not reach it, and
  // it outlives us if we die (an encoder then finishes its file at the end of its input).
  bool own_process_group = true;

  Command& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  Command& pass(int child_fd, UniqueFd fd) {
    inherit.emplace_back(child_fd, std::move(fd));
    return *this;
  }
};

// Starts the command with posix_spawn. The child gets default signal dispositions and an
// empty signal mask. Fails with the system's text when the program cannot be started.
Result<Spawned> spawn(Command command);

// Starts a program that runs on by itself (the desktop's opener and what it starts): with
// default signal dispositions and an empty signal mask, in a session of its own, standard input
// and outputs on /dev/null and no other descriptor. A short-lived intermediate child starts it
// and exits, so it is not our child: nothing of ours waits for it and it leaves no zombie.
// Returns once it has been started; the error says why it could not be. `environment`
// (NAME=value entries) replaces ours when given.
Result<void> launch_detached(const std::filesystem::path& program, std::vector<std::string> args,
                             std::optional<std::vector<std::string>> environment = std::nullopt);

// The outcome of a child run to its end, for callers that only want the result.
struct Finished {
  Terminated status;
  std::string output;        // standard output, all lines
  std::string error_output;  // standard error, all lines
  bool timed_out = false;    // killed after the time limit
  bool stalled = false;      // killed after the stall limit
};

// When a run is ended (SIGKILL): once `total` has passed since the start, or once for `stall`
// the child wrote no line on either output, none of the `watched` files grew and it neither
// used the processor nor read anything (a job that waits on a pipe or a device for ever does
// none of these; one that works silently, as FFmpeg's palette pass does, is not stalled).
struct RunLimits {
  std::optional<std::chrono::milliseconds> total;
  std::optional<std::chrono::milliseconds> stall;
  std::vector<std::filesystem::path> watched;
};

// Sees each output line as it arrives, before it joins the gathered text.
using LineObserver = std::function<void(const std::string& line)>;
// Sees the child's work so far each time it is looked at, a few times a second.
using WorkObserver = std::function<void(const ChildWork& work)>;

// Runs the command to its end; with a limit, kills it (SIGKILL) once the limit has passed.
Result<Finished> run_to_end(Command command,
                            std::optional<std::chrono::milliseconds> limit = std::nullopt);
// The same under `limits`, with every line of either output shown to `observe` too, and the
// child's work to `observe_work`.
Result<Finished> run_to_end(Command command, const RunLimits& limits,
                            const LineObserver& observe = {},
                            const WorkObserver& observe_work = {});

// Where `name` is found on PATH (or the `search_path` given), as an executable file.
std::optional<std::filesystem::path> find_on_path(const std::string& name,
                                                  std::optional<std::string> search_path = {});

// Ignores SIGPIPE for the process once, so a write into a pipe whose reader has gone fails
// with EPIPE instead of ending the program.
void ignore_sigpipe();

}  // namespace lumaquill::platform::process
