#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/voiceover/voice_recorder_state.h"
#include "commands/command_args.h"
#include "commands/settings/close_to_tray.h"
#include "shell/bridge/invoke.h"
#include "shell/core/managed_state.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

namespace shell {
class App;
}

// What the handler supplies besides the JSON arguments: the application, its state registry and
// its async runtime. The running program hands over the shell's App; tests use their own.
class CommandContext {
 public:
  virtual ~CommandContext() = default;
  virtual shell::App& app() = 0;
  virtual shell::ManagedState& state() = 0;
  // Runs `task` on a worker thread, detached; the task gets a context valid for its whole run.
  virtual void spawn(std::function<void(CommandContext&)> task) = 0;
};

// A body's outcome: the JSON result, or the error text the UI's call is rejected with.
// Construct it explicitly: a std::string is an error, so a text result is a json string.
using CommandResult = std::variant<nlohmann::json, std::string>;

inline CommandResult command_ok(nlohmann::json result = nullptr) { return result; }
inline CommandResult command_error(std::string text) { return text; }
// Bytes go back as a binary value, which the bridge writes as an array of numbers quickly.
inline nlohmann::json bytes_result(std::vector<std::uint8_t> bytes) {
  return nlohmann::json::binary(std::move(bytes));
}

// The decoded arguments of each command, in table order. `state` is a managed state object.
struct GetHwidArgs {};
struct BuildDiagnosticsReportArgs {};
struct OpenLogFolderArgs {};
struct SetCloseToTrayArgs {
  std::shared_ptr<CloseToTray> state;
  bool enabled = false;
};
struct CaptureFullscreenArgs {
  std::optional<std::uint32_t> monitor_id;
};
struct CaptureWindowArgs {
  std::string id;
};
struct GetMonitorsArgs {};
struct GetOpenWindowsArgs {};
struct GetMonitorPreviewsArgs {};
struct GetWindowThumbnailsArgs {
  std::vector<std::string> ids;
};
struct SaveImageArgs {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> target_dir;
};
struct CopyToClipboardArgs {
  std::vector<std::uint8_t> bytes;
};
struct CopyTextToClipboardArgs {
  std::string text;
};
struct OcrImageArgs {
  std::vector<std::uint8_t> bytes;
};
struct SaveProjectArgs {
  std::string dir;
  TextMap media;
  std::string manifest_name;
  std::string project_json;
};
struct PruneProjectAssetsArgs {
  std::string dir;
  std::vector<std::string> keep;
};
struct StartRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  std::string target;
  std::optional<std::string> id;
  std::optional<std::uint64_t> fps;
  std::optional<bool> warmup;
  std::optional<std::string> mic_device;
  std::optional<bool> enable_mic;
  std::optional<bool> enable_sys;
  std::optional<bool> capture_cursor;
  std::optional<std::string> webcam_device;
  std::optional<bool> enable_webcam;
  std::optional<std::string> video_codec;
  std::optional<std::string> video_output_dir;
};
struct StopRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct PauseRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct ResumeRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct ConfirmRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct SetMicMutedArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  bool muted = false;
};
struct SetSysMutedArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  bool muted = false;
};
struct StartAudioPreviewArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  std::optional<std::string> device_name;
};
struct StopAudioPreviewArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct GetAudioDevicesArgs {};
struct GetWebcamsArgs {};
struct GetAvailableCodecsArgs {};
struct StartVoiceoverRecordingArgs {
  std::shared_ptr<audio::voiceover::VoiceRecorderState> state;
  std::optional<std::string> device_name;
};
struct StopVoiceoverRecordingArgs {
  std::shared_ptr<audio::voiceover::VoiceRecorderState> state;
  std::string out_path;
};
struct GetVideoInfoArgs {
  std::string path;
};
struct GetVideoThumbnailsArgs {
  std::string path;
  std::uint32_t count = 0;
  std::optional<std::uint32_t> thumb_width;
};
struct ReadTrackingDataArgs {
  std::string path;
};
struct DeleteVideoFilesArgs {
  std::string video_path;
  std::string audio_system_path;
  std::string audio_mic_path;
  std::string tracking_path;
};
struct FlattenVoiceoverArgs {
  std::vector<VoClipData> clips;
  double out_duration = 0;
  std::string output_path;
};
struct ExportVideoAsGifArgs {
  std::string video_path;
  std::string output_path;
  std::uint32_t fps = 0;
  std::uint32_t width = 0;
  std::optional<double> trim_start;
  std::optional<double> trim_end;
};
struct MixAudioTracksForExportArgs {
  std::string video_path;
  std::string audio_system_path;
  std::string audio_mic_path;
  bool include_system = false;
  bool include_mic = false;
  std::optional<double> sys_volume;
  std::optional<double> mic_volume;
  std::optional<double> mic_offset;
  std::optional<double> trim_start;
  std::optional<double> trim_end;
  std::optional<std::string> music_path;
  std::optional<double> music_volume;
  std::optional<double> music_offset;
  std::optional<std::string> vo_path;
  std::optional<double> vo_volume;
  std::optional<std::string> card_path;
  std::optional<double> card_volume;
  std::optional<std::vector<EditSegment>> edit_list;
  std::string output_path;
  std::optional<std::string> output_format;
};

template <class Args>
using CommandBody = std::function<CommandResult(CommandContext&, Args)>;

// One body per command. Every member must be set; `default_command_bodies()` sets them all.
struct CommandBodies {
  CommandBody<GetHwidArgs> get_hwid;
  CommandBody<BuildDiagnosticsReportArgs> build_diagnostics_report;
  CommandBody<OpenLogFolderArgs> open_log_folder;
  CommandBody<SetCloseToTrayArgs> set_close_to_tray;
  CommandBody<CaptureFullscreenArgs> capture_fullscreen;
  CommandBody<CaptureWindowArgs> capture_window;
  CommandBody<GetMonitorsArgs> get_monitors;
  CommandBody<GetOpenWindowsArgs> get_open_windows;
  CommandBody<GetMonitorPreviewsArgs> get_monitor_previews;
  CommandBody<GetWindowThumbnailsArgs> get_window_thumbnails;
  CommandBody<SaveImageArgs> save_image;
  CommandBody<CopyToClipboardArgs> copy_to_clipboard;
  CommandBody<CopyTextToClipboardArgs> copy_text_to_clipboard;
  CommandBody<OcrImageArgs> ocr_image;
  CommandBody<SaveProjectArgs> save_project;
  CommandBody<PruneProjectAssetsArgs> prune_project_assets;
  CommandBody<StartRecordingArgs> start_recording;
  CommandBody<StopRecordingArgs> stop_recording;
  CommandBody<PauseRecordingArgs> pause_recording;
  CommandBody<ResumeRecordingArgs> resume_recording;
  CommandBody<ConfirmRecordingArgs> confirm_recording;
  CommandBody<SetMicMutedArgs> set_mic_muted;
  CommandBody<SetSysMutedArgs> set_sys_muted;
  CommandBody<StartAudioPreviewArgs> start_audio_preview;
  CommandBody<StopAudioPreviewArgs> stop_audio_preview;
  CommandBody<GetAudioDevicesArgs> get_audio_devices;
  CommandBody<GetWebcamsArgs> get_webcams;
  CommandBody<GetAvailableCodecsArgs> get_available_codecs;
  CommandBody<StartVoiceoverRecordingArgs> start_voiceover_recording;
  CommandBody<StopVoiceoverRecordingArgs> stop_voiceover_recording;
  CommandBody<GetVideoInfoArgs> get_video_info;
  CommandBody<GetVideoThumbnailsArgs> get_video_thumbnails;
  CommandBody<ReadTrackingDataArgs> read_tracking_data;
  CommandBody<DeleteVideoFilesArgs> delete_video_files;
  CommandBody<FlattenVoiceoverArgs> flatten_voiceover;
  CommandBody<ExportVideoAsGifArgs> export_video_as_gif;
  CommandBody<MixAudioTracksForExportArgs> mix_audio_tracks_for_export;
};

// The program's bodies (command_bodies.cpp).
CommandBodies default_command_bodies();

// The 37 commands: name, argument decoding in order, mode, and the body each calls.
class CommandTable {
 public:
  explicit CommandTable(CommandBodies bodies = default_command_bodies());

  // False, without replying, when no command has exactly this name. Otherwise true: a sync
  // command has been decoded, run and replied to; an async one has been handed to
  // `context.spawn` with the request moved in, and replies from there. `context` must outlive
  // the tasks it spawns.
  bool dispatch(CommandContext& context, shell::InvokeRequest&& request,
                shell::InvokeResolver resolver) const;
  // The same, copying the request for an async command.
  bool dispatch(CommandContext& context, const shell::InvokeRequest& request,
                shell::InvokeResolver resolver) const;

 private:
  CommandBodies bodies_;
};

// The shell's command handler over a table of `bodies`.
shell::InvokeHandler make_invoke_handler(CommandBodies bodies = default_command_bodies());

}  // namespace lumaquill
