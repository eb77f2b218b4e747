/*
 * Turns a text of JSON lines into a list of steps and plays them against an app. The script is
 * parsed and checked in full first; then a driver thread walks the steps while the calling thread
 * runs the GLib main loop on which commands are dispatched. Replies and events may arrive on other
 * threads, so they are recorded under the runner's mutex and announced through one condition
 * variable that the waiting steps sleep on. Output lines pass through a single locked writer that
 * closes with the first error. A watchdog thread ends the process when the whole takes too long.
 */
#include "invoke_script.h"

#include <glib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/glib_ptr.h"
#include "base/result.h"
#include "commands/recording/recorder_status.h"
#include "platform/input/input_event_json.h"
#include "shell/bridge/dispatch.h"
#include "shell/bridge/wire_json.h"
#include "shell/core/app.h"
#include "video/recorder/recording_engine.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill::tools {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A kind is tied to its JSON key in kinds(), checked in parse_step() and carried out in
// Runner::run_step(); a new one has to be added in all three.
enum class StepKind {
  Invoke,
  WaitReply,
  WaitEvent,
  Sleep,
  Emit,
  InjectInput,
  WaitRecorder,
  Memory,
  WaitFile,
  Crash
};

struct Step {
  int line = 0;
  StepKind kind = StepKind::Invoke;
  // For a wait_file step this holds the path, for a memory step the label to print.
  std::string name;                  // the command or the event
  json data;                         // the arguments, the payload filter or the payload emitted
  std::optional<milliseconds> time;  // the step's own timeout, or how long to sleep
  bool nowait = false;
  // Unset when the script gives no `expect`: the step then accepts a good reply and an error
  // alike.
  std::optional<bool> expect_ok;
};

// The key both selects the step and holds its main value; the options are the other keys allowed
// beside it.
struct KindSpec {
  const char* key;
  StepKind kind;
  std::set<std::string, std::less<>> options;
};

const std::vector<KindSpec>& kinds() {
  static const std::vector<KindSpec> table = {
      {"invoke", StepKind::Invoke, {"args", "nowait", "expect"}},
      {"wait_reply", StepKind::WaitReply, {"timeout_ms"}},
      {"wait_event", StepKind::WaitEvent, {"timeout_ms", "payload"}},
      {"sleep_ms", StepKind::Sleep, {}},
      {"emit", StepKind::Emit, {"payload"}},
      // An input event for the fake input hooks (LQ_INPUT_HOOKS=fake).
      {"inject_input", StepKind::InjectInput, {}},
      // Waits until the recorder has reached a state: {"phase", "tracking", "sent",
      // "input_events"}; the counts are at least the ones given.
      {"wait_recorder", StepKind::WaitRecorder, {"timeout_ms"}},
      // Prints {"waiting_for": path}, then waits until the file exists: a cue from whoever
      // drives the script that something outside it is done.
      {"wait_file", StepKind::WaitFile, {"timeout_ms"}},
      // Prints {"memory": label, "rss_kb": resident memory of this process}.
      {"memory", StepKind::Memory, {}},
      // {"crash": "SIGKILL"}: the process dies at once, as a crash would end it.
      {"crash", StepKind::Crash, {}},
  };
  return table;
}

Result<milliseconds> duration(const json& value, const std::string& key) {
  // Negative numbers, fractions and strings are all refused: 250 passes, -1, 2.5 and "250" do not.
  if (!value.is_number_unsigned()) return Error{key + " must be a whole number of milliseconds"};
  return milliseconds(value.get<std::uint64_t>());
}

Result<Step> parse_step(const json& object, int line) {
  if (!object.is_object()) return Error{"a step is a JSON object"};
  const KindSpec* spec = nullptr;
  // An object with two step keys takes the first in table order, and the loop below then refuses
  // the second as unknown, because no step key is also an option.
  for (const auto& candidate : kinds()) {
    if (object.contains(candidate.key)) {
      spec = &candidate;
      break;
    }
  }
  if (spec == nullptr) return Error{"unknown step " + object.dump()};
  for (const auto& [key, value] : object.items()) {
    if (key != spec->key && !spec->options.contains(key)) {
      return Error{std::string(spec->key) + " step has an unknown key `" + key + "`"};
    }
  }
  Step step;
  step.line = line;
  step.kind = spec->kind;
  const json& head = object.at(spec->key);
  // The main value of these two is an object, so they are finished here, ahead of the check that
  // it is a string.
  if (step.kind == StepKind::InjectInput || step.kind == StepKind::WaitRecorder) {
    if (!head.is_object()) return Error{std::string(spec->key) + " must be an object"};
    step.data = head;
    if (step.kind == StepKind::InjectInput) {
      // Converted only to find mistakes early; run_step() converts the same data again and relies
      // on this check when it dereferences the result without looking.
      if (auto event = platform::input_event_from_json(head); !event) return Error{event.error()};
    }
    // Only wait_recorder gets here with a timeout, as inject_input allows no options.
    if (object.contains("timeout_ms")) {
      auto time = duration(object.at("timeout_ms"), "timeout_ms");
      if (!time) return Error{time.error()};
      step.time = *time;
    }
    return step;
  }
  if (step.kind == StepKind::Sleep) {
    auto time = duration(head, spec->key);
    if (!time) return Error{time.error()};
    step.time = *time;
    return step;
  }
  if (!head.is_string()) return Error{std::string(spec->key) + " must be a name"};
  step.name = head.get<std::string>();
  if (object.contains("timeout_ms")) {
    auto time = duration(object.at("timeout_ms"), "timeout_ms");
    if (!time) return Error{time.error()};
    step.time = *time;
  }
  switch (step.kind) {
    case StepKind::Invoke:
      // A command without `args` gets an empty object, not null.
      step.data = object.value("args", json::object());
      if (!step.data.is_object()) return Error{"args must be an object"};
      if (object.contains("nowait")) {
        if (!object.at("nowait").is_boolean()) return Error{"nowait must be true or false"};
        step.nowait = object.at("nowait").get<bool>();
      }
      if (object.contains("expect")) {
        const json& expect = object.at("expect");
        // A value that is not a string compares unequal to both words, so it is refused here too.
        if (expect != "ok" && expect != "error") return Error{"expect must be \"ok\" or \"error\""};
        step.expect_ok = expect == "ok";
      }
      break;
    case StepKind::WaitEvent:
      // The default is an empty filter, which matches the next event of that name whatever its
      // payload.
      step.data = object.value("payload", json::object());
      if (!step.data.is_object()) return Error{"payload must be an object of the keys to match"};
      break;
    case StepKind::Emit:
      // Unlike args, the payload may be any JSON value; left out, it is null.
      step.data = object.value("payload", json());
      break;
    default:
      break;
  }
  return step;
}

// Every step, checked before any runs: a mistake in the script starts nothing.
Result<std::vector<Step>> parse_script(std::string_view text) {
  std::vector<Step> steps;
  std::map<std::string, int> unwaited;  // nowait invokes of each command not yet waited for
  int line = 0;
  while (!text.empty()) {
    // Counted before blank lines and # lines are skipped, so the number in an error is the one an
    // editor shows.
    ++line;
    const auto end = text.find('\n');
    std::string_view row = text.substr(0, end);
    // A last row without a newline leaves nothing behind, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!row.empty() && (row.back() == '\r' || row.back() == ' ' || row.back() == '\t')) {
      row.remove_suffix(1);
    }
    while (!row.empty() && (row.front() == ' ' || row.front() == '\t')) row.remove_prefix(1);
    if (row.empty() || row.front() == '#') continue;
    const std::string where = "line " + std::to_string(line) + ": ";
    auto parsed = shell::parse_wire_json(row);
    if (!parsed) return Error{where + "invalid JSON: " + parsed.error()};
    auto step = parse_step(*parsed, line);
    if (!step) return Error{where + step.error()};
    if (step->kind == StepKind::Invoke && step->nowait) ++unwaited[step->name];
    // Replies are matched to invokes by command name. After two nowait invokes of a command, the
    // first two waits take the count from 2 to 1 to 0, and a third finds 0 and is an error. Runner
    // relies on this when it takes the front of its queue unchecked.
    if (step->kind == StepKind::WaitReply && unwaited[step->name]-- == 0) {
      return Error{where + "no nowait invoke of " + step->name + " to wait for"};
    }
    steps.push_back(*std::move(step));
  }
  return steps;
}

// The lines on standard output; nothing follows the error that ends the script.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // The flush after each line matters: neither std::_Exit nor SIGKILL would write out what is
    // still buffered.
    out_ << text << std::endl;
  }
  void close_with_error(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    out_ << json{{"error", text}}.dump() << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  bool closed_ = false;
};

// Ends the process past the script's time limit, however stuck its threads are.
class Watchdog {
 public:
  Watchdog(milliseconds limit, Output& output)
      : thread_([this, limit, &output] {
          std::unique_lock lock(mutex_);
          // The flag is tested before the first sleep, so a stop that comes before this thread is
          // waiting is not missed. The result is false only when the limit has passed with the
          // flag still unset.
          if (stop_.wait_for(lock, limit, [this] { return stopped_; })) return;
          output.close_with_error("script timed out");
          std::_Exit(3);
        }) {}
  // Runs when run_invoke_script() returns, so the limit also covers stopping a recording and
  // taking down the app.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

// A string is given without JSON quotes, other values as their JSON text. The caller that prints a
// reply quotes the result again, so `error` there is a string in every case.
std::string error_text(const json& value) {
  return value.is_string() ? value.get<std::string>() : shell::dump_wire_json(value);
}

// Runs the steps on a thread of its own; commands are dispatched on the main loop, as the
// web views do, and their replies and the events come from whichever thread sends them.
class Runner {
 public:
  Runner(shell::App& app, Output& output) : app_(app), output_(output) {
    app_.tap_events([this](const std::string& name, const json& payload) {
      // Held over both the printing and the storing, so that the lines come in the order of
      // events_ and an event is printed before a step waiting for it can go on.
      std::lock_guard lock(mutex_);
      output_.line("{\"event\":" + json(name).dump() +
                   ",\"payload\":" + shell::dump_wire_json(payload) + "}");
      events_.push_back({name, payload});
      changed_.notify_all();
    });
  }

  Result<void> run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (auto done = run_step(step); !done) return done;
    }
    // Every reply still to come, bounded by the script's limit alone.
    for (std::size_t index = 0; index < calls_.size(); ++index) {
      // Read without the lock: only the thread that runs the steps adds calls or sets `taken`.
      if (!calls_[index].taken) {
        if (auto done = take_reply(index, std::nullopt); !done) return done;
      }
    }
    return Ok{};
  }

 private:
  // One invoke, known by its index in calls_. Its reply stays unset until the resolver has run,
  // and then holds whether the command succeeded and its value or error.
  struct Call {
    std::string command;
    int line = 0;
    std::optional<bool> expect_ok;
    bool taken = false;  // by the step that waits for it
    std::optional<std::pair<bool, json>> reply;
  };
  struct Received {
    std::string name;
    json payload;
    bool consumed = false;
  };

  Result<void> run_step(const Step& step) {
    switch (step.kind) {
      case StepKind::Invoke: {
        const std::size_t index = invoke(step);
        if (step.nowait) {
          std::lock_guard lock(mutex_);
          unwaited_[step.name].push_back(index);
          return Ok{};
        }
        // An invoke has no timeout of its own, so a command that does not answer is ended by the
        // watchdog.
        return take_reply(index, std::nullopt);
      }
      case StepKind::WaitReply: {
        std::size_t index = 0;
        {
          std::lock_guard lock(mutex_);
          // Replies are taken in the order the commands were invoked, not in the order they
          // arrived.
          auto& queue = unwaited_[step.name];  // never empty: the script was checked
          index = queue.front();
          queue.pop_front();
        }
        return take_reply(index, step.time);
      }
      case StepKind::WaitEvent:
        return wait_event(step);
      case StepKind::Sleep:
        std::this_thread::sleep_for(*step.time);
        return Ok{};
      case StepKind::Emit:
        // mutex_ must not be held here: the event tap locks it, and it is not recursive.
        app_.emit_all(step.name, step.data);
        return Ok{};
      case StepKind::InjectInput: {
        const auto& hooks = app_.platform().fake_input_hooks;
        if (!hooks) return Error{where(step) + "the input hooks are not the fake ones"};
        hooks->inject(*platform::input_event_from_json(step.data));
        return Ok{};
      }
      case StepKind::WaitRecorder:
        return wait_recorder(step);
      case StepKind::WaitFile:
        return wait_file(step);
      case StepKind::Memory:
        output_.line(json{{"memory", step.name}, {"rss_kb", resident_kb()}}.dump());
        return Ok{};
      case StepKind::Crash:
        ::kill(::getpid(), SIGKILL);
        return Ok{};
    }
    return Ok{};
  }

  static std::string where(const Step& step) { return "line " + std::to_string(step.line) + ": "; }

  static std::uint64_t resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // The number starts after the six characters of the key; strtoull skips the blanks before it
      // and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
      if (line.starts_with("VmRSS:")) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
  }

  // Polls the recorder, which has no event for these states.
  Result<void> wait_recorder(const Step& step) {
    const auto state = app_.state().get<video::recorder::VideoRecorderState>();
    if (!state) return Error{where(step) + "no recorder"};
    // Without a timeout the deadline is a day away, which leaves the script's own limit to end the
    // wait if that is shorter.
    const auto deadline = Clock::now() + step.time.value_or(milliseconds(24 * 3600 * 1000));
    for (;;) {
      const json seen = commands::recording::recorder_status(*state);
      bool ready = true;
      for (const auto& [key, want] : step.data.items()) {
        // Counts may run past the wanted value between two polls, so {"sent": 3} is met by 3 and
        // by 7. Other keys must be equal.
        if (key == "sent" || key == "ticks" || key == "input_events") {
          ready = ready && seen.at(key).get<std::uint64_t>() >= want.get<std::uint64_t>();
        } else {
          ready = ready && seen.value(key, json()) == want;
        }
      }
      if (ready) return Ok{};
      // Checked after the state, so a timeout of 0 still passes when the recorder is already
      // there.
      if (Clock::now() > deadline) {
        return Error{"timed out waiting for the recorder to reach " + step.data.dump() + " (last " +
                     seen.dump() + ")"};
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  Result<void> wait_file(const Step& step) {
    // Printed before the first look, so that the reader gets the cue even when the file is already
    // there.
    output_.line(json{{"waiting_for", step.name}}.dump());
    const auto deadline = step.time ? std::optional(Clock::now() + *step.time) : std::nullopt;
    for (;;) {
      // Existence is enough: an empty or half-written file ends the wait, so it should appear only
      // when the outside work is done.
      if (::access(step.name.c_str(), F_OK) == 0) return Ok{};
      if (deadline && Clock::now() > *deadline) {
        return Error{"timed out after " + std::to_string(step.time->count()) +
                     " ms waiting for the file " + step.name};
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  std::size_t invoke(const Step& step) {
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      // The slot is made before the command is dispatched, so a reply finds its place however soon
      // it comes. The index is also what the resolver keeps.
      index = calls_.size();
      calls_.push_back({step.name, step.line, step.expect_ok});
    }
    shell::InvokeRequest request;
    request.command = step.name;
    request.window_label = "main";
    request.args = step.data;
    shell::InvokeResolver resolver([this, index](bool ok, json value) {
      std::lock_guard lock(mutex_);
      Call& call = calls_[index];
      // Put together by hand to keep `reply` first, since a json object would sort its keys, and
      // to write the value with dump_wire_json.
      std::string line =
          "{\"reply\":" + json(call.command).dump() + ",\"ok\":" + (ok ? "true" : "false");
      line += ok ? ",\"value\":" + shell::dump_wire_json(value)
                 : ",\"error\":" + json(error_text(value)).dump();
      output_.line(line + "}");
      // Last, after the line is printed, because the value is moved away here. The waiting step
      // cannot go on until the lock is released, so its own output follows the reply's.
      call.reply.emplace(ok, std::move(value));
      changed_.notify_all();
    });
    app_.run_on_main([this, request = std::move(request), resolver]() mutable {
      shell::dispatch_invoke(app_, std::move(request), resolver);
    });
    return index;
  }

  // Waits until `done` holds, for at most `timeout` when there is one.
  template <class Done>
  bool wait(std::unique_lock<std::mutex>& lock, std::optional<milliseconds> timeout, Done done) {
    if (!timeout) {
      changed_.wait(lock, done);
      return true;
    }
    return changed_.wait_until(lock, Clock::now() + *timeout, done);
  }

  Result<void> take_reply(std::size_t index, std::optional<milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    Call& call = calls_[index];
    // Set before the wait, so that the closing loop in run() leaves this call alone. The reference
    // stays valid while the lock is given up, as adding at the end of a deque moves no element.
    call.taken = true;
    if (!wait(lock, timeout, [&call] { return call.reply.has_value(); })) {
      // The timeout has a value here, since a wait without one returns only when the reply is
      // there.
      return Error{"timed out after " + std::to_string(timeout->count()) +
                   " ms waiting for the reply of " + call.command};
    }
    const auto& [ok, value] = *call.reply;
    // Expecting "error" stores false, so a failed command is equal to it and passes.
    if (!call.expect_ok || *call.expect_ok == ok) return Ok{};
    const std::string where = "line " + std::to_string(call.line) + ": ";
    if (ok) {
      return Error{where + "expected an error from " + call.command +
                   ", got ok: " + shell::dump_wire_json(value)};
    }
    return Error{where + "expected ok from " + call.command + ", got error: " + error_text(value)};
  }

  Result<void> wait_event(const Step& step) {
    const auto matches = [&step](const Received& event) {
      if (event.consumed || event.name != step.name) return false;
      // The filter names only the keys that matter: {"id": 4} matches {"id": 4, "size": 9}. Each
      // value must be equal as a whole, nested objects included, and a payload that is no object
      // matches only an empty filter.
      for (const auto& [key, value] : step.data.items()) {
        if (!event.payload.is_object() || !event.payload.contains(key) ||
            event.payload.at(key) != value) {
          return false;
        }
      }
      return true;
    };
    std::unique_lock lock(mutex_);
    std::size_t seen = 0;  // the events already found not to match
    Received* found = nullptr;
    // The search starts at the oldest event kept, so one that came before this step counts too. On
    // later wake-ups it goes on from `seen`, which is sound because only this thread marks events
    // as consumed.
    const bool arrived = wait(lock, step.time, [&] {
      for (; seen < events_.size(); ++seen) {
        if (matches(events_[seen])) {
          found = &events_[seen];
          return true;
        }
      }
      return false;
    });
    if (!arrived) {
      return Error{"timed out after " + std::to_string(step.time->count()) +
                   " ms waiting for event " + step.name};
    }
    // Each event serves one wait, so two equal wait_event steps need two events.
    found->consumed = true;
    return Ok{};
  }

  shell::App& app_;
  Output& output_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Call> calls_;  // a deque: replies write to calls while others are added
  std::map<std::string, std::deque<std::size_t>> unwaited_;
  std::deque<Received> events_;
};

}  // namespace

int run_invoke_script(std::unique_ptr<shell::App> app, std::string_view script, milliseconds limit,
                      std::ostream& out) {
  Output output(out);
  auto steps = parse_script(script);
  if (!steps) {
    // A script with a mistake ends here, before the watchdog, the driver or the main loop exists.
    output.close_with_error(steps.error());
    return 3;
  }
  Watchdog watchdog(limit, output);
  // Made before the driver starts, so the tap is in place for the first step's events.
  Runner runner(*app, output);
  const GMainLoopPtr owned_loop(g_main_loop_new(nullptr, FALSE));
  GMainLoop* loop = owned_loop.get();
  bool passed = false;
  std::thread driver([&] {
    auto outcome = runner.run(*steps);
    // Closed before the recording is stopped, so that events from stopping it are not written
    // after the error.
    if (!outcome) output.close_with_error(outcome.error());
    // A recording the script left running is finished, as quitting the program would: its
    // workers must not outlive the app.
    const auto recorder = app->state().get<video::recorder::VideoRecorderState>();
    if (recorder && recorder->phase() != video::recorder::RecorderPhase::Idle) {
      video::recorder::stop_video_record(*recorder);
    }
    passed = outcome.has_value();
    // Behind the events already sent, so that they are written too.
    app->run_on_main([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  // The join also makes the driver's write to `passed` visible here, so a plain bool is enough.
  driver.join();
  app.reset();  // before the runner its taps and replies write to
  return passed ? 0 : 3;
}

}  // namespace lumaquill::tools
