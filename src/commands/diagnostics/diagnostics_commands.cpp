/*
 * Registers three sync commands that report the machine's id, write a diagnostics report and open
 * the log folder. Each body gets what it needs from the context and lets `command_outcome` turn
 * the result into a reply.
 */
#include "commands/diagnostics/diagnostics_commands.h"

#include "commands/diagnostics/diagnostics_report.h"
#include "commands/diagnostics/machine_id.h"
#include "shell/desktop/opener.h"

namespace lumaquill::commands::diagnostics {
namespace {

CommandResult get_hwid(CommandContext&, GetHwidArgs) {
  return command_outcome(machine_hwid(), [](const auto& id) { return id.hex; });
}

CommandResult build_diagnostics_report(CommandContext& ctx, BuildDiagnosticsReportArgs) {
  auto written = write_diagnostics_report(ctx.log_folder(), [&] {
    // Kept in a local so the devices object lives until the facts have been read from it. It is
    // made inside the lambda, so not before the writer asks for facts.
    auto audio = ctx.platform().make_audio_devices();
    return current_diagnostics_facts(ctx.app_version(), *audio);
  });
  return command_outcome(std::move(written), [](const auto& report) { return report.path; });
}

// The folder is not created: a missing one is the file manager's to report.
CommandResult open_log_folder(CommandContext& ctx, OpenLogFolderArgs) {
  // No mapping function is given, as success has no value to return.
  return command_outcome(shell::open_folder_with_desktop(ctx.log_folder()));
}

}  // namespace

CommandRows diagnostics_commands() {
  constexpr auto kSync = CommandMode::Sync;
  return {
      command<GetHwidArgs>("get_hwid", kSync, no_args, get_hwid),
      command<BuildDiagnosticsReportArgs>("build_diagnostics_report", kSync, no_args,
                                          build_diagnostics_report),
      command<OpenLogFolderArgs>("open_log_folder", kSync, no_args, open_log_folder),
  };
}

}  // namespace lumaquill::commands::diagnostics
