#pragma once

// The core's commands, gathered from their features.
//
// To add a command: in its feature's folder (src/commands/<feature>), declare its `...Args`
// struct and register it in the feature's list with one line,
//   command<FooArgs>("foo", CommandMode::Sync, read_foo, foo_body)
// where the reader names each argument's key and decoder in order (`no_args` for none) and the
// body takes the context and the decoded arguments. A new feature's list joins
// `all_commands()` in command_table.cpp.

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "shell/bridge/invoke.h"

namespace lumaquill {

namespace shell {
class App;
}

// Every command the core answers, once each.
CommandRows all_commands();

class CommandTable {
 public:
  explicit CommandTable(CommandRows rows = all_commands());

  // False, without replying, when no command has exactly this name. Otherwise true: a sync
  // command has been decoded, run and replied to; an async one has been handed to
  // `context.spawn` with the request moved in, and replies from there. `context` must outlive
  // the tasks it spawns.
  bool dispatch(CommandContext& context, shell::InvokeRequest&& request,
                shell::InvokeResolver resolver) const;
  // The same, copying the request for an async command.
  bool dispatch(CommandContext& context, const shell::InvokeRequest& request,
                shell::InvokeResolver resolver) const;

  std::span<const std::shared_ptr<const CommandRow>> rows() const { return rows_; }

  // Tests: replace one command's body, keeping its name, mode and arguments. Throws
  // std::logic_error for a name the table lacks or arguments of another type.
  template <class Args>
  void set_body(std::string_view name, CommandBody<Args> body) {
    auto& row = find_mutable(name);
    const auto* typed = dynamic_cast<const TypedCommandRow<Args>*>(row.get());
    if (typed == nullptr) throw std::logic_error(std::string(name) + " takes other arguments");
    row = typed->with_body(std::move(body));
  }
  void set_plain_body(std::string_view name, std::function<CommandResult(CommandContext&)> body);

 private:
  const CommandRow* find(std::string_view name) const;
  std::shared_ptr<const CommandRow>& find_mutable(std::string_view name);

  CommandRows rows_;
};

// The shell's command handler over `table`.
shell::InvokeHandler make_invoke_handler(CommandTable table = CommandTable());

}  // namespace lumaquill
