#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::platform::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempFolder;
using testing::write_file;

// Long enough for a loaded machine, short enough that a hang fails instead of stalling the run.
constexpr auto kPatience = 20s;

Command shell(std::string script, std::vector<std::string> args = {}) {
  Command c;
  c.program = "/bin/sh";
  c.arg("-c").arg(std::move(script)).arg("sh");
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

struct Collected {
  std::vector<std::string> out, err, errors;
  std::optional<Terminated> terminated;
  bool ended = false;  // the stream closed within our patience
};

Collected collect(ChildEvents& events) {
  Collected c;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = events.next(1s);
    if (!event) {
      if (events.closed()) {
        c.ended = true;
        break;
      }
      continue;
    }
    if (auto* o = std::get_if<OutputLine>(&*event)) c.out.push_back(o->bytes);
    if (auto* e = std::get_if<ErrorOutputLine>(&*event)) c.err.push_back(e->bytes);
    if (auto* x = std::get_if<ChildError>(&*event)) c.errors.push_back(x->text);
    if (auto* t = std::get_if<Terminated>(&*event)) c.terminated = *t;
  }
  return c;
}

Collected run(Command command) {
  auto spawned = spawn(std::move(command));
  if (!spawned) {
    ADD_FAILURE() << spawned.error();
    return {};
  }
  auto c = collect(*spawned->events);
  EXPECT_TRUE(c.ended) << "the child's events did not end";
  return c;
}

TEST(ChildProcessTest, ArgumentsReachTheProgramInOrderAndUnchanged) {
  const std::vector<std::string> args{
      "two words", "it's \"quoted\"", "-x",          "--",        "",         "$HOME",
      "*",         "a;b|c && d",      "back\\slash", "tab\there", "new\nline"};
  Command c;
  c.program = "/usr/bin/printf";
  c.arg("[%s]\\n");
  for (const auto& a : args) c.arg(a);
  const auto got = run(std::move(c));

  std::string expected, joined;
  for (const auto& a : args) expected += "[" + a + "]\n";
  for (const auto& line : got.out) joined += line;
  EXPECT_EQ(joined, expected);
  ASSERT_TRUE(got.terminated);
  EXPECT_EQ(got.terminated->code, 0);
}

TEST(ChildProcessTest, OutputIsCutIntoLinesThatKeepTheirTerminators) {
  struct Case {
    const char* name;
    std::string written;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"LF lines", "a\nb\n", {"a\n", "b\n"}},
      {"empty lines are lines", "x\n\ny\n", {"x\n", "\n", "y\n"}},
      {"CR-only progress lines", "10%\r20%\r", {"10%\r", "20%\r"}},
      {"a CR before an LF stays in the line", "a\rb\n", {"a\rb\n"}},
      {"CRLF", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"text without terminator at the end", "done\ntail", {"done\n", "tail"}},
      {"nothing written", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One write each, so that the child's output arrives in one read.
    const auto got = run(shell(R"(printf '%s' "$1"; printf '%s' "$1" >&2)", {c.written}));
    EXPECT_EQ(got.out, c.lines);
    EXPECT_EQ(got.err, c.lines);
  }
}

TEST(ChildProcessTest, StandardOutputAndErrorAreToldApartAndStdinIsEmpty) {
  const auto got = run(shell("echo to-out; echo to-err >&2; cat; echo after-stdin"));
  EXPECT_EQ(got.out, (std::vector<std::string>{"to-out\n", "after-stdin\n"}));
  EXPECT_EQ(got.err, (std::vector<std::string>{"to-err\n"}));
  EXPECT_TRUE(got.errors.empty());
}

TEST(ChildProcessTest, TheTerminationTellsExitCodeOrSignal) {
  struct Case {
    const char* script;
    std::optional<int> code;
    std::optional<int> signal;
    std::string described;
  };
  const std::vector<Case> cases{
      {"exit 0", 0, std::nullopt, "exit code 0"},
      {"exit 3", 3, std::nullopt, "exit code 3"},
      {"kill -9 $$", std::nullopt, SIGKILL, "signal 9 (Killed)"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "signal 15 (Terminated)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto got = run(shell(c.script));
    ASSERT_TRUE(got.terminated);
    EXPECT_EQ(got.terminated->code, c.code);
    EXPECT_EQ(got.terminated->signal, c.signal);
    EXPECT_EQ(describe(*got.terminated), c.described);
  }
}

TEST(ChildProcessTest, KillEndsARunningChild) {
  auto spawned = spawn(shell("echo started; exec sleep 30"));
  ASSERT_TRUE(spawned) << spawned.error();
  auto first = spawned->events->next(kPatience);
  ASSERT_TRUE(first);
  spawned->child->kill(SIGKILL);
  const auto got = collect(*spawned->events);
  ASSERT_TRUE(got.ended);
  ASSERT_TRUE(got.terminated);
  EXPECT_EQ(got.terminated->signal, SIGKILL);
}

// The child reads what the passed pipes carry, and holds no other descriptor of ours: not our
// close-on-exec files and pipes, nor one we were started with that lacks the flag.
TEST(ChildProcessTest, PassedPipesAreTheOnlyDescriptorsTheChildGets) {
  TempFolder folder("lq-child");
  const auto file = write_file(folder.path() / "f", "x");
  std::vector<UniqueFd> ours;
  for (int i = 0; i < 3; ++i) ours.emplace_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  auto unrelated = make_pipe();
  ASSERT_TRUE(unrelated);
  // As a launcher might hand us one: open across exec.
  ours.emplace_back(::open(file.c_str(), O_RDONLY));
  for (const auto& fd : ours) ASSERT_TRUE(fd.ok());

  auto three = make_pipe();
  auto four = make_pipe();
  ASSERT_TRUE(three && four);
  ASSERT_TRUE(write_all(three->write.get(), "three\n", 6));
  ASSERT_TRUE(write_all(four->write.get(), "four\n", 5));
  four->write.reset();

  auto command = shell(R"(read a <&3; read b <&4; echo "$a $b"; exec ls -l /proc/self/fd)");
  command.pass(3, std::move(three->read)).pass(4, std::move(four->read));
  auto spawned = spawn(std::move(command));
  ASSERT_TRUE(spawned) << spawned.error();
  const int pid = spawned->child->pid();
  const auto got = collect(*spawned->events);
  ASSERT_TRUE(got.ended);
  ASSERT_FALSE(got.out.empty());
  EXPECT_EQ(got.out[0], "three four\n");

  // "lr-x------ 1 user group 64 Jan 1 00:00 3 -> pipe:[123]", less the folder ls reads.
  std::map<std::string, std::string> targets;
  for (std::size_t i = 1; i < got.out.size(); ++i) {
    std::string line = got.out[i];
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const auto name_at = line.rfind(' ', arrow - 1) + 1;
    const auto target = line.substr(arrow + 4);
    if (target == "/proc/" + std::to_string(pid) + "/fd") continue;
    targets[line.substr(name_at, arrow - name_at)] = target;
  }
  std::set<std::string> names;
  for (const auto& [name, target] : targets) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(targets["0"], "/dev/null");
  for (const char* fd : {"1", "2", "3", "4"}) EXPECT_TRUE(targets[fd].starts_with("pipe:")) << fd;
  EXPECT_NE(targets["3"], targets["4"]);
}

TEST(ChildProcessTest, TheChildLeadsAProcessGroupOfItsOwnUnlessToldOtherwise) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own);
    Command c;
    c.program = "/bin/cat";
    c.arg("/proc/self/stat");
    c.own_process_group = own;
    auto spawned = spawn(std::move(c));
    ASSERT_TRUE(spawned) << spawned.error();
    const int pid = spawned->child->pid();
    const auto got = collect(*spawned->events);
    ASSERT_EQ(got.out.size(), 1u);
    // "pid (comm) state ppid pgrp ..."
    const std::string& stat = got.out[0];
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    char state;
    int ppid, pgrp;
    fields >> state >> ppid >> pgrp;
    EXPECT_EQ(std::stoi(stat), pid);
    EXPECT_EQ(ppid, ::getpid());
    EXPECT_EQ(pgrp, own ? pid : ::getpgrp());
  }
}

// Megabytes of error output while the output line we wait for comes last, taken slowly: the
// child is held back, never stuck, and nothing is lost.
TEST(ChildProcessTest, AFloodOfErrorOutputReadSlowlyArrivesWhole) {
  constexpr std::size_t kLines = 40'000;
  auto spawned =
      spawn(shell("line=$(printf '%099d' 0); "
                  "yes \"$line\" | head -n " +
                  std::to_string(kLines) + " >&2; echo finished"));
  ASSERT_TRUE(spawned) << spawned.error();
  std::size_t err_lines = 0, err_bytes = 0, taken = 0;
  std::vector<std::string> out;
  std::optional<Terminated> terminated;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    auto event = spawned->events->next(1s);
    if (!event) {
      if (spawned->events->closed()) break;
      continue;
    }
    // A slow reader: the queue and the pipe fill up while it dawdles.
    if (++taken % 2000 == 0) std::this_thread::sleep_for(2ms);
    if (auto* e = std::get_if<ErrorOutputLine>(&*event)) {
      ++err_lines;
      err_bytes += e->bytes.size();
      ASSERT_EQ(e->bytes.size(), 100u);
    } else if (auto* o = std::get_if<OutputLine>(&*event)) {
      out.push_back(o->bytes);
    } else if (auto* t = std::get_if<Terminated>(&*event)) {
      terminated = *t;
    }
  }
  EXPECT_TRUE(spawned->events->closed());
  EXPECT_EQ(err_lines, kLines);
  EXPECT_EQ(err_bytes, kLines * 100);
  EXPECT_EQ(out, std::vector<std::string>{"finished\n"});
  ASSERT_TRUE(terminated);
  EXPECT_EQ(terminated->code, 0);
}

// Nobody listens to the events once they are dropped: the output is still drained, so the
// child runs to its end.
TEST(ChildProcessTest, DroppedEventsDoNotHoldTheChildBack) {
  auto done = make_pipe();
  ASSERT_TRUE(done);
  auto command = shell("yes 0123456789 | head -c 4000000 >&2; echo end >&3");
  command.pass(3, std::move(done->write));
  auto spawned = spawn(std::move(command));
  ASSERT_TRUE(spawned) << spawned.error();
  spawned->events.reset();

  pollfd p{done->read.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, std::chrono::milliseconds(kPatience).count()), 1);
  char buffer[8] = {};
  EXPECT_EQ(::read(done->read.get(), buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "end\n");
}

TEST(ChildProcessTest, AProgramThatCannotStartIsAnErrorNamingIt) {
  TempFolder folder("lq-child");
  const auto plain = write_file(folder.path() / "not-executable", "#!/bin/sh\n");
  const std::vector<fs::path> programs{folder.path() / "missing-program", folder.path(), plain};
  for (const auto& program : programs) {
    SCOPED_TRACE(program);
    Command c;
    c.program = program;
    auto spawned = spawn(std::move(c));
    ASSERT_FALSE(spawned);
    EXPECT_NE(spawned.error().find(program.string()), std::string::npos) << spawned.error();
    const auto launched = launch_detached(program, {});
    ASSERT_FALSE(launched);
    EXPECT_NE(launched.error().find(program.string()), std::string::npos) << launched.error();
  }
}

// The shell's own signal lines, read with builtins: a command it started would see the mask
// the shell holds while it starts that command (dash blocks every signal around its vfork).
constexpr const char* kSignalLines =
    "while IFS= read -r l; do case $l in SigBlk:*|SigIgn:*) printf '%s\\n' \"$l\";; esac; "
    "done < /proc/$$/status";

TEST(ChildProcessTest, ChildrenStartWithNoSignalBlockedOrIgnored) {
  TempFolder folder("lq-child");
  const fs::path report = folder.path() / "detached";
  // What we ignore (SIGPIPE, for the pipes) or block must not carry over.
  ignore_sigpipe();
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  auto spawned = run_to_end(shell(kSignalLines), kPatience);
  const auto launched = launch_detached(
      "/bin/sh",
      {"-c", std::string("{ ") + kSignalLines + "; } > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", "sh",
       report.string()});
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  const std::string clean = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";
  ASSERT_TRUE(spawned) << spawned.error();
  EXPECT_EQ(spawned->output, clean);
  ASSERT_TRUE(launched) << launched.error();
  for (auto end = std::chrono::steady_clock::now() + kPatience;
       !fs::exists(report) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  std::ifstream in(report);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), clean);
}

TEST(ChildProcessTest, RunToEndGathersOutputAndStatus) {
  auto finished = run_to_end(shell("echo a; echo b >&2; echo c; exit 4"), 10s);
  ASSERT_TRUE(finished) << finished.error();
  EXPECT_EQ(finished->output, "a\nc\n");
  EXPECT_EQ(finished->error_output, "b\n");
  EXPECT_EQ(finished->status.code, 4);
  EXPECT_FALSE(finished->timed_out);

  Command missing;
  missing.program = "/nonexistent/lq-program";
  auto failed = run_to_end(std::move(missing), 10s);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("/nonexistent/lq-program"), std::string::npos);
}

// The limit holds also when the child has started children of its own that hold its output.
TEST(ChildProcessTest, RunToEndKillsAChildThatOutlastsItsLimit) {
  const std::vector<std::string> scripts{"exec sleep 30", "sleep 30; echo never"};
  for (const auto& script : scripts) {
    SCOPED_TRACE(script);
    const auto start = std::chrono::steady_clock::now();
    auto finished = run_to_end(shell(script), 200ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE(finished->timed_out);
    EXPECT_EQ(finished->status.signal, SIGKILL);
    EXPECT_EQ(finished->output, "");
    EXPECT_LT(took, 5s);
  }
}

// A stall is time without a line on either output and without growth of a watched file: a
// child that keeps reporting, or keeps writing its file, runs past the stall limit; one that
// waits on something that never comes (a FIFO without writer) is killed soon after it.
TEST(ChildProcessTest, RunToEndKillsAChildThatMakesNoProgress) {
  TempFolder folder{"lq-stall"};
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path file = folder.path() / "out.bin";
  const struct {
    std::string script;
    bool watch;
    bool stalled;
    std::size_t lines;
  } cases[] = {
      {"cat \"$1\"", false, true, 0},
      {"echo start; exec sleep 30", false, true, 1},
      {"for i in 1 2 3 4 5 6 7 8; do echo $i >&2; sleep 0.1; done", false, false, 8},
      {"for i in 1 2 3 4 5 6 7 8; do echo $i >> \"$2\"; sleep 0.1; done", true, false, 0},
      {"for i in 1 2 3 4 5 6 7 8; do echo $i >> \"$2\"; sleep 0.1; done; exec sleep 30", true, true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove(file);
    // Far above a step of the busy children even on a loaded machine.
    RunLimits limits{.stall = 2s};
    if (c.watch) limits.watched = {file};
    std::size_t seen = 0;
    const auto start = std::chrono::steady_clock::now();
    auto finished = run_to_end(shell(c.script, {fifo.string(), file.string()}), limits,
                               [&](const std::string&) { ++seen; });
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->stalled, c.stalled);
    EXPECT_FALSE(finished->timed_out);
    EXPECT_EQ(seen, c.lines);
    if (c.stalled) {
      EXPECT_EQ(finished->status.signal, SIGKILL);
    } else {
      EXPECT_EQ(finished->status.code, 0);
    }
    EXPECT_LT(took, 10s);
  }
  // The cap holds however busy the child keeps itself.
  auto capped = run_to_end(shell("while :; do echo x; sleep 0.05; done"),
                           RunLimits{.total = 300ms, .stall = 10s});
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_TRUE(capped->timed_out);
  EXPECT_FALSE(capped->stalled);
}

// A child that works without a word (FFmpeg's palette pass prints nothing until it ends) is not
// stalled while it uses the processor or reads its input; one waiting on a FIFO still is.
TEST(ChildProcessTest, RunToEndLetsAChildThatWorksSilentlyRunPastTheStallLimit) {
  static constexpr auto kStall = 1s;
  const auto busy = run_to_end(shell("exec bash -c 'while (( SECONDS < 4 )); do :; done'"),
                               RunLimits{.stall = kStall});
  ASSERT_TRUE(busy) << busy.error();
  EXPECT_FALSE(busy->stalled);
  EXPECT_EQ(busy->status.code, 0);

  // Reading a trickle of input costs next to no processor time: the bytes read are its work.
  auto input = make_pipe();
  ASSERT_TRUE(input) << input.error();
  Command reader = shell("exec cat <&3 >/dev/null");
  reader.pass(3, std::move(input->read));
  std::thread feeder([write = std::move(input->write)] {
    const auto until = std::chrono::steady_clock::now() + 3 * kStall;
    while (std::chrono::steady_clock::now() < until) {
      if (!write_all(write.get(), "x", 1)) return;
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto reading = run_to_end(std::move(reader), RunLimits{.stall = kStall});
  feeder.join();
  ASSERT_TRUE(reading) << reading.error();
  EXPECT_FALSE(reading->stalled);
  EXPECT_EQ(reading->status.code, 0);

  // Waiting on a FIFO nobody writes is no work, and the cap holds over a busy child.
  TempFolder folder{"lq-silent"};
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto waiting =
      run_to_end(shell("exec cat \"$1\"", {fifo.string()}), RunLimits{.stall = kStall});
  ASSERT_TRUE(waiting) << waiting.error();
  EXPECT_TRUE(waiting->stalled);
  EXPECT_EQ(waiting->status.signal, SIGKILL);
  const auto capped = run_to_end(shell("exec bash -c 'while :; do :; done'"),
                                 RunLimits{.total = 2 * kStall, .stall = kStall});
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_TRUE(capped->timed_out);
  EXPECT_FALSE(capped->stalled);
}

TEST(ChildProcessTest, WritingToAPipeWithoutReaderFailsInsteadOfEndingUs) {
  ignore_sigpipe();
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe);
  pipe->read.reset();
  const std::string data(100'000, 'x');
  auto written = write_all(pipe->write.get(), data.data(), data.size());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::system_category().message(EPIPE));
}

TEST(ChildProcessTest, WriteAllDeliversEveryBytePastThePipesCapacity) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe);
  std::string data(1'000'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe->read.get(), buffer, sizeof buffer)) > 0) got.append(buffer, n);
  });
  EXPECT_TRUE(write_all(pipe->write.get(), data.data(), data.size()));
  pipe->write.reset();
  reader.join();
  EXPECT_EQ(got, data);
}

TEST(ChildProcessTest, FindOnPathTakesTheFirstExecutableFileInOrder) {
  TempFolder folder("lq-path");
  const auto a = folder.path() / "a", b = folder.path() / "b", c = folder.path() / "c";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::create_directories(c);
  const auto make = [](const fs::path& path, bool executable) {
    write_file(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
  };
  make(a / "tool", false);             // not executable: passed over
  fs::create_directories(b / "tool");  // a folder: passed over
  make(c / "tool", true);
  make(a / "first", true);
  make(c / "first", true);

  struct Case {
    std::string name;
    std::optional<std::string> search_path;
    std::optional<fs::path> found;
  };
  const std::string abc = a.string() + ":" + b.string() + ":" + c.string();
  const std::vector<Case> cases{
      {"tool", abc, c / "tool"},
      {"first", abc, a / "first"},
      {"first", c.string() + ":" + a.string(), c / "first"},
      {"tool", "::" + c.string() + ":", c / "tool"},
      {"missing", abc, std::nullopt},
      {"tool", "", std::nullopt},
      {"", abc, std::nullopt},
      {"c/tool", folder.path().string(), std::nullopt},  // names with a slash are not searched
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name + " in " + *k.search_path);
    EXPECT_EQ(find_on_path(k.name, k.search_path), k.found);
  }

  // An empty entry is not the working folder.
  const auto cwd = fs::current_path();
  fs::current_path(c);
  EXPECT_EQ(find_on_path("tool", ":" + a.string()), std::nullopt);
  fs::current_path(cwd);
}

TEST(ChildProcessTest, FindOnPathReadsPathAtEachCallWhenNoneIsGiven) {
  TempFolder folder("lq-path");
  const auto tool = write_file(folder.path() / "lq-only-here", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  EXPECT_EQ(find_on_path("lq-only-here"), std::nullopt);
  const testing::ScopedEnv path("PATH", "/nonexistent:" + folder.path().string());
  EXPECT_EQ(find_on_path("lq-only-here"), tool);
}

}  // namespace
}  // namespace lumaquill::platform::process
