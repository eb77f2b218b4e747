/*
 * Gathers the features' command rows into one table and routes each UI call to the row with its
 * name. `make_invoke_handler` wraps a table for the shell, and for each call makes a short-lived
 * `AppCommandContext` and dispatches through it. Sync rows run on the spot, while others become
 * tasks that own what they need and build their own context when they run. The shell's `App` is
 * the state they share, so it must outlive those tasks.
 */
#include "commands/command_table.h"

#include <utility>

#include "commands/capture/capture_commands.h"
#include "commands/diagnostics/diagnostics_commands.h"
#include "commands/editor/project_commands.h"
#include "commands/editor/video_file_commands.h"
#include "commands/editor/voiceover_commands.h"
#include "commands/export/audio_mix_commands.h"
#include "commands/export/gif_commands.h"
#include "commands/export/part_join_commands.h"
#include "commands/recording/audio_commands.h"
#include "commands/recording/codec_commands.h"
#include "commands/recording/recording_commands.h"
#include "commands/recording/webcam_commands.h"
#include "commands/settings/settings_commands.h"
#include "shell/core/app.h"

namespace lumaquill {
namespace {

using shell::InvokeRequest;
using shell::InvokeResolver;

// Takes the rows by value so they can be moved over, keeping their order.
void append(CommandRows& to, CommandRows rows) {
  for (auto& row : rows) to.push_back(std::move(row));
}

// The shell's App as a command context. Cheap to make: each task makes its own.
class AppCommandContext final : public CommandContext {
 public:
  explicit AppCommandContext(shell::App& app) : app_(app) {}
  platform::Platform& platform() override { return app_.platform(); }
  shell::ManagedState& state() override { return app_.state(); }
  const std::filesystem::path& log_folder() override { return app_.paths().log; }
  std::string app_version() override { return app_.context().config.version; }
  void emit_all(const std::string& event, const nlohmann::json& payload) override {
    app_.emit_all(event, payload);
  }
  void spawn(std::function<void(CommandContext&)> task) override {
    // Captures the app's address and not `this`: the context that spawns may be a local of the
    // invoke handler, gone before the task runs.
    shell::App* app = &app_;
    app_.runtime().spawn([app, task = std::move(task)] {
      AppCommandContext context(*app);
      task(context);
    });
  }
  bool spawn_job(std::function<void(CommandContext&)> task) override {
    shell::App* app = &app_;
    // The result is passed on because a job can be refused; `dispatch` then has to answer the call
    // itself.
    return app_.job_runtime().spawn([app, task = std::move(task)] {
      AppCommandContext context(*app);
      task(context);
    });
  }

 private:
  shell::App& app_;
};

}  // namespace

// Lookups stop at the first match, so of two rows with one name the later would never be reached.
CommandRows all_commands() {
  CommandRows rows;
  append(rows, commands::diagnostics::diagnostics_commands());
  append(rows, commands::settings::settings_commands());
  append(rows, commands::capture::capture_commands());
  append(rows, commands::recording::recording_commands());
  append(rows, commands::recording::codec_commands());
  append(rows, commands::recording::audio_commands());
  append(rows, commands::recording::webcam_commands());
  append(rows, commands::editor::voiceover_commands());
  append(rows, commands::editor::video_file_commands());
  append(rows, commands::editor::project_commands());
  append(rows, commands::exporting::gif_commands());
  append(rows, commands::exporting::audio_mix_commands());
  append(rows, commands::exporting::part_join_commands());
  return rows;
}

CommandTable::CommandTable(CommandRows rows) : rows_(std::move(rows)) {}

// Exact, byte-for-byte comparison over views: matching allocates nothing.
const CommandRow* CommandTable::find(std::string_view name) const {
  for (const auto& row : rows_) {
    if (row->name() == name) return row.get();
  }
  return nullptr;
}

// Returns the slot itself, not a copy, so that callers can put another row in it.
std::shared_ptr<const CommandRow>& CommandTable::find_mutable(std::string_view name) {
  for (auto& row : rows_) {
    if (row->name() == name) return row;
  }
  throw std::logic_error("no command " + std::string(name));
}

void CommandTable::set_plain_body(std::string_view name,
                                  std::function<CommandResult(CommandContext&)> body) {
  auto& row = find_mutable(name);
  // Rows are const and get replaced, not edited. A task that already holds the old row keeps it
  // alive and finishes with it.
  row = row->with_plain_body(std::move(body));
}

bool CommandTable::dispatch(CommandContext& context, InvokeRequest&& request,
                            InvokeResolver resolver) const {
  // Searches by itself instead of using `find`, because a task needs the shared pointer and `find`
  // gives a bare one.
  for (const auto& row : rows_) {
    if (row->name() != request.command) continue;
    if (row->mode() == CommandMode::Sync) {
      row->run(context, request, resolver);
      return true;
    }
    // The task owns its row, request and reply handle, so it outlives the table's caller.
    auto task = [row, request = std::move(request), resolver](CommandContext& task_context) {
      row->run(task_context, request, resolver);
    };
    if (row->mode() == CommandMode::Async) {
      context.spawn(std::move(task));
    } else if (!context.spawn_job(std::move(task))) {
      // The refused task never runs, so this is the call's reply. The result is still true, since
      // the command was found and answered.
      resolver.reject(nlohmann::json("Too many media jobs are waiting; try again later"));
    }
    return true;
  }
  return false;
}

bool CommandTable::dispatch(CommandContext& context, const InvokeRequest& request,
                            InvokeResolver resolver) const {
  const CommandRow* row = find(request.command);
  if (row == nullptr) return false;
  // Sync rows and unknown names are settled before the copy below, so they don't pay for
  // duplicating the request.
  if (row->mode() == CommandMode::Sync) {
    row->run(context, request, resolver);
    return true;
  }
  return dispatch(context, InvokeRequest(request), std::move(resolver));
}

shell::InvokeHandler make_invoke_handler(CommandTable table) {
  // The handler holds the table through a shared pointer, so copies of the handler use one table,
  // and it is const because calls don't change it.
  auto shared = std::make_shared<const CommandTable>(std::move(table));
  return [shared](shell::App& app, InvokeRequest&& request, InvokeResolver resolver) {
    AppCommandContext context(app);
    return shared->dispatch(context, std::move(request), std::move(resolver));
  };
}

}  // namespace lumaquill
