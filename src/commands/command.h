#pragma once

// What one command is made of: the context its body runs in, its outcome, the reader of its
// arguments and its registration, `command<Args>(name, mode, read, body)`.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "commands/command_args.h"
#include "platform/platform_loader.h"
#include "shell/bridge/invoke.h"
#include "shell/core/managed_state.h"

namespace lumaquill {

// What a body gets besides its arguments: the platform's backends, the state registry, what it
// needs to know of the application, and a way to run work on a worker thread. The running
// program hands over its shell's; tests make their own.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual platform::Platform& platform() = 0;
  virtual shell::ManagedState& state() = 0;
  virtual const std::filesystem::path& log_folder() = 0;
  virtual std::string app_version() = 0;
  // Runs `task` on a worker thread, detached; the task gets a context valid for its whole run.
  virtual void spawn(std::function<void(CommandContext&)> task) = 0;
  // The same on the workers of long jobs, which never hold up `spawn`'s; false, with the task
  // dropped, when too many already wait.
  virtual bool spawn_job(std::function<void(CommandContext&)> task) {
    spawn(std::move(task));
    return true;
  }
  // Any thread: an event to every web view. A context without views drops it.
  virtual void emit_all(const std::string& /*event*/, const nlohmann::json& /*payload*/) {}
};

// A body's outcome: the JSON result, or the error text the UI's call is rejected with.
using CommandResult = Result<nlohmann::json>;

inline CommandResult command_ok(nlohmann::json result = nullptr) { return result; }
inline CommandResult command_error(std::string text) { return Error{std::move(text)}; }
// Bytes go back as a binary value, which the bridge writes as an array of numbers quickly.
inline nlohmann::json bytes_result(std::vector<std::uint8_t> bytes) {
  return nlohmann::json::binary(std::move(bytes));
}

// The outcome of a body that ends in one fallible call: its error as the rejection, else nothing
// (Result<void>), the value itself as JSON, or what `shape` makes of the value.
inline CommandResult command_outcome(Result<void> done) {
  if (!done) return command_error(std::move(done).error());
  return command_ok();
}
template <class T>
CommandResult command_outcome(Result<T> done) {
  if (!done) return command_error(std::move(done).error());
  return command_ok(nlohmann::json(*std::move(done)));
}
template <class T, class Shape>
CommandResult command_outcome(Result<T> done, Shape&& shape) {
  if (!done) return command_error(std::move(done).error());
  return command_ok(std::forward<Shape>(shape)(*std::move(done)));
}

// Reads one command's arguments in the order they are named; after the first failure it reads
// nothing more, so only the first failing argument is reported.
class ArgReader {
 public:
  ArgReader(const shell::InvokeRequest& request, shell::ManagedState& state)
      : request_(request), state_(state) {}

  template <class T>
  ArgReader& arg(std::string_view key, T& out,
                 ArgResult<T> (*decode)(std::string_view, std::string_view,
                                        const shell::InvokeRequest&)) {
    if (error_) return *this;
    auto result = decode(request_.command, key, request_);
    if (auto* error = std::get_if<ArgError>(&result)) {
      error_ = std::move(error->text);
    } else {
      out = std::move(std::get<T>(result));
    }
    return *this;
  }

  // A managed state object; the call fails when the program does not manage one of its kind.
  template <class T>
  ArgReader& state(std::shared_ptr<T>& out) {
    if (error_) return *this;
    out = state_.get<T>();
    if (!out) error_ = invalid_args_text(request_.command, "state", "state is not managed");
    return *this;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const shell::InvokeRequest& request_;
  shell::ManagedState& state_;
  std::optional<std::string> error_;
};

// The reader of a command without arguments: it looks at nothing.
template <class Args>
void no_args(ArgReader&, Args&) {}

template <class Args>
using CommandBody = std::function<CommandResult(CommandContext&, Args)>;

// Sync commands run on the main thread as the call arrives; async ones on a worker; jobs
// (FFmpeg runs of seconds or minutes) on workers of their own.
enum class CommandMode { Sync, Async, Job };

// One registered command, whatever its arguments.
class CommandRow {
 public:
  CommandRow(std::string_view name, CommandMode mode) : name_(name), mode_(mode) {}
  virtual ~CommandRow() = default;

  std::string_view name() const { return name_; }
  CommandMode mode() const { return mode_; }

  // Decodes, and only when every argument decoded, runs the body; replies either way, also
  // when the body throws (on a worker nothing else would catch it).
  virtual void run(CommandContext& context, const shell::InvokeRequest& request,
                   const shell::InvokeResolver& resolver) const = 0;

  // The same command with a body that ignores its decoded arguments (tests).
  virtual std::shared_ptr<const CommandRow> with_plain_body(
      std::function<CommandResult(CommandContext&)> body) const = 0;

 private:
  std::string_view name_;
  CommandMode mode_;
};

using CommandRows = std::vector<std::shared_ptr<const CommandRow>>;

inline void reply(const shell::InvokeResolver& resolver, CommandResult result) {
  if (!result) {
    resolver.reject(nlohmann::json(std::move(result).error()));
  } else {
    resolver.resolve(*std::move(result));
  }
}

template <class Args>
class TypedCommandRow final : public CommandRow {
 public:
  using Read = void (*)(ArgReader&, Args&);

  TypedCommandRow(std::string_view name, CommandMode mode, Read read, CommandBody<Args> body)
      : CommandRow(name, mode), read_(read), body_(std::move(body)) {}

  void run(CommandContext& context, const shell::InvokeRequest& request,
           const shell::InvokeResolver& resolver) const override {
    shell::run_guarded(request.command, resolver, [&] {
      Args args;
      ArgReader reader(request, context.state());
      read_(reader, args);
      if (reader.error()) {
        resolver.reject(nlohmann::json(*reader.error()));
        return;
      }
      reply(resolver, body_(context, std::move(args)));
    });
  }

  std::shared_ptr<const CommandRow> with_body(CommandBody<Args> body) const {
    return std::make_shared<TypedCommandRow>(name(), mode(), read_, std::move(body));
  }

  std::shared_ptr<const CommandRow> with_plain_body(
      std::function<CommandResult(CommandContext&)> body) const override {
    return with_body([body = std::move(body)](CommandContext& c, Args) { return body(c); });
  }

 private:
  Read read_;
  CommandBody<Args> body_;
};

// A command's registration: its exact name, its mode, the reader naming its arguments' keys and
// decoders in order, and its body.
template <class Args>
std::shared_ptr<const CommandRow> command(std::string_view name, CommandMode mode,
                                          typename TypedCommandRow<Args>::Read read,
                                          CommandBody<Args> body) {
  return std::make_shared<TypedCommandRow<Args>>(name, mode, read, std::move(body));
}

}  // namespace lumaquill
