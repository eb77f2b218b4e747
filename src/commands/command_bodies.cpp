// The body of each command. A command that has not arrived yet answers that it is not available,
// after its arguments were decoded; replace its line here when it arrives.

#include "commands/capture/capture_commands.h"
#include "commands/command_table.h"
#include "commands/diagnostics/diagnostics_report.h"
#include "commands/diagnostics/machine_id.h"
#include "shell/core/app.h"
#include "shell/desktop/opener.h"

namespace lumaquill {
namespace {

// Each stub is named after its command.
CommandResult unavailable(std::string_view command) {
  // The stubs pass `__func__`, the bare name of the function it stands in, so `save_project`
  // answers "save_project is not available in this build". Renaming a stub changes the text the UI
  // gets, and calling this through a shared helper would report the helper's name.
  return command_error(std::string(command) + " is not available in this build");
}

using Ctx = CommandContext;
namespace cap = commands::capture;

// `machine_hwid` gives either an error text or a `Hwid`. The error has to be handled first,
// because `std::get<Hwid>` throws when the variant holds the text.
CommandResult get_hwid(Ctx&, GetHwidArgs) {
  auto id = machine_hwid();
  if (auto* error = std::get_if<std::string>(&id)) return command_error(std::move(*error));
  return command_ok(std::get<Hwid>(id).hex);
}

CommandResult build_diagnostics_report(Ctx& ctx, BuildDiagnosticsReportArgs) {
  const shell::App& app = ctx.app();
  // The facts are passed as a function, not as a finished value, so gathering them is left to the
  // writer. The lambda holds `app` by reference, which is good for the length of this call; it
  // must not be kept for later.
  auto written = write_diagnostics_report(
      app.paths().log, [&] { return current_diagnostics_facts(app.context().config.version); });
  // A string here is the failure text, while success comes as a `ReportPath`. The two types keep a
  // path from being taken for an error, though both carry text.
  if (auto* error = std::get_if<std::string>(&written)) return command_error(std::move(*error));
  return command_ok(std::get<ReportPath>(written).path);
}

// The folder is not created: a missing one is the file manager's to report.
CommandResult open_log_folder(Ctx& ctx, OpenLogFolderArgs) {
  // An empty string means the folder was opened; other text is the reason it was not, and becomes
  // the command's error.
  std::string error = shell::open_folder_with_desktop(ctx.app().paths().log);
  if (!error.empty()) return command_error(std::move(error));
  return command_ok();
}

// The window-close handling reads the flag; the UI's settings store keeps the setting itself.
CommandResult set_close_to_tray(Ctx&, SetCloseToTrayArgs args) {
  // The target comes with the arguments rather than from the context, which is why the context
  // goes unnamed. The value is set outright and not toggled, so a repeated call with the same
  // argument leaves the same result.
  args.state->enabled.store(args.enabled);
  return command_ok();
}

// The capture wrappers share their names with the functions they call, so the `cap::` prefix is
// needed: without it the call would find the wrapper itself and recurse. The result is returned as
// it is, which leaves success and error texts to the capture code.
CommandResult capture_fullscreen(Ctx& c, CaptureFullscreenArgs a) {
  return cap::capture_fullscreen(c, a);
}
CommandResult capture_window(Ctx& c, CaptureWindowArgs a) { return cap::capture_window(c, a); }
CommandResult get_monitors(Ctx& c, GetMonitorsArgs a) { return cap::get_monitors(c, a); }
CommandResult get_open_windows(Ctx& c, GetOpenWindowsArgs a) { return cap::get_open_windows(c, a); }
CommandResult get_monitor_previews(Ctx& c, GetMonitorPreviewsArgs a) {
  return cap::get_monitor_previews(c, a);
}
CommandResult get_window_thumbnails(Ctx& c, GetWindowThumbnailsArgs a) {
  return cap::get_window_thumbnails(c, a);
}
CommandResult save_image(Ctx& c, SaveImageArgs a) { return cap::save_image(c, a); }
CommandResult copy_to_clipboard(Ctx& c, CopyToClipboardArgs a) {
  return cap::copy_to_clipboard(c, a);
}
CommandResult copy_text_to_clipboard(Ctx& c, CopyTextToClipboardArgs a) {
  return cap::copy_text_to_clipboard(c, a);
}
CommandResult ocr_image(Ctx& c, OcrImageArgs a) { return cap::ocr_image(c, a); }
// From here on the bodies ignore both parameters and change nothing. The argument type stays in
// the signature so that a working body can replace the stub without touching the table at the end.
CommandResult save_project(Ctx&, SaveProjectArgs) { return unavailable(__func__); }
CommandResult prune_project_assets(Ctx&, PruneProjectAssetsArgs) { return unavailable(__func__); }
CommandResult start_recording(Ctx&, StartRecordingArgs) { return unavailable(__func__); }
// Start, stop, pause and resume share no state here: stopping without a start gets the same kind
// of answer as starting.
CommandResult stop_recording(Ctx&, StopRecordingArgs) { return unavailable(__func__); }
CommandResult pause_recording(Ctx&, PauseRecordingArgs) { return unavailable(__func__); }
CommandResult resume_recording(Ctx&, ResumeRecordingArgs) { return unavailable(__func__); }
CommandResult confirm_recording(Ctx&, ConfirmRecordingArgs) { return unavailable(__func__); }
CommandResult set_mic_muted(Ctx&, SetMicMutedArgs) { return unavailable(__func__); }
CommandResult set_sys_muted(Ctx&, SetSysMutedArgs) { return unavailable(__func__); }
CommandResult start_audio_preview(Ctx&, StartAudioPreviewArgs) { return unavailable(__func__); }
CommandResult stop_audio_preview(Ctx&, StopAudioPreviewArgs) { return unavailable(__func__); }
CommandResult get_audio_devices(Ctx&, GetAudioDevicesArgs) { return unavailable(__func__); }
CommandResult get_webcams(Ctx&, GetWebcamsArgs) { return unavailable(__func__); }
CommandResult get_available_codecs(Ctx&, GetAvailableCodecsArgs) { return unavailable(__func__); }
// Split over lines for length alone; `__func__` still gives this function's name.
CommandResult start_voiceover_recording(Ctx&, StartVoiceoverRecordingArgs) {
  return unavailable(__func__);
}
CommandResult stop_voiceover_recording(Ctx&, StopVoiceoverRecordingArgs) {
  return unavailable(__func__);
}
CommandResult get_video_info(Ctx&, GetVideoInfoArgs) { return unavailable(__func__); }
CommandResult get_video_thumbnails(Ctx&, GetVideoThumbnailsArgs) { return unavailable(__func__); }
CommandResult read_tracking_data(Ctx&, ReadTrackingDataArgs) { return unavailable(__func__); }
CommandResult delete_video_files(Ctx&, DeleteVideoFilesArgs) { return unavailable(__func__); }
CommandResult flatten_voiceover(Ctx&, FlattenVoiceoverArgs) { return unavailable(__func__); }
CommandResult export_video_as_gif(Ctx&, ExportVideoAsGifArgs) { return unavailable(__func__); }
CommandResult mix_audio_tracks_for_export(Ctx&, MixAudioTracksForExportArgs) {
  return unavailable(__func__);
}

}  // namespace

// Ties each command's field to the function of the same name above. Designated initialisers must
// follow the order in which `CommandBodies` declares its fields, so a new entry goes in at the
// matching place. A field left out here is not an error in itself: it silently gets its default
// value, so adding a command means adding its line as well.
CommandBodies default_command_bodies() {
  return CommandBodies{
      .get_hwid = get_hwid,
      .build_diagnostics_report = build_diagnostics_report,
      .open_log_folder = open_log_folder,
      .set_close_to_tray = set_close_to_tray,
      .capture_fullscreen = capture_fullscreen,
      .capture_window = capture_window,
      .get_monitors = get_monitors,
      .get_open_windows = get_open_windows,
      .get_monitor_previews = get_monitor_previews,
      .get_window_thumbnails = get_window_thumbnails,
      .save_image = save_image,
      .copy_to_clipboard = copy_to_clipboard,
      .copy_text_to_clipboard = copy_text_to_clipboard,
      .ocr_image = ocr_image,
      .save_project = save_project,
      .prune_project_assets = prune_project_assets,
      .start_recording = start_recording,
      .stop_recording = stop_recording,
      .pause_recording = pause_recording,
      .resume_recording = resume_recording,
      .confirm_recording = confirm_recording,
      .set_mic_muted = set_mic_muted,
      .set_sys_muted = set_sys_muted,
      .start_audio_preview = start_audio_preview,
      .stop_audio_preview = stop_audio_preview,
      .get_audio_devices = get_audio_devices,
      .get_webcams = get_webcams,
      .get_available_codecs = get_available_codecs,
      .start_voiceover_recording = start_voiceover_recording,
      .stop_voiceover_recording = stop_voiceover_recording,
      .get_video_info = get_video_info,
      .get_video_thumbnails = get_video_thumbnails,
      .read_tracking_data = read_tracking_data,
      .delete_video_files = delete_video_files,
      .flatten_voiceover = flatten_voiceover,
      .export_video_as_gif = export_video_as_gif,
      .mix_audio_tracks_for_export = mix_audio_tracks_for_export,
  };
}

}  // namespace lumaquill
