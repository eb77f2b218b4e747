#include "commands/diagnostics/diagnostics_commands.h"

#include "commands/diagnostics/diagnostics_report.h"
#include "commands/diagnostics/machine_id.h"
#include "shell/desktop/opener.h"

namespace lumaquill::commands::diagnostics {
namespace {

CommandResult get_hwid(CommandContext&, GetHwidArgs) {
  auto id = machine_hwid();
  if (!id) return command_error(std::move(id).error());
  return command_ok((*id).hex);
}

CommandResult build_diagnostics_report(CommandContext& ctx, BuildDiagnosticsReportArgs) {
  auto written = write_diagnostics_report(ctx.log_folder(), [&] {
    auto audio = ctx.platform().make_audio_devices();
    return current_diagnostics_facts(ctx.app_version(), *audio);
  });
  if (!written) return command_error(std::move(written).error());
  return command_ok((*written).path);
}

// The folder is not created: a missing one is the file manager's to report.
CommandResult open_log_folder(CommandContext& ctx, OpenLogFolderArgs) {
  auto opened = shell::open_folder_with_desktop(ctx.log_folder());
  if (!opened) return command_error(std::move(opened).error());
  return command_ok();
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
