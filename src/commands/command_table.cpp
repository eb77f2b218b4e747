#include "commands/command_table.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shell/core/app.h"

namespace lumaquill {
namespace {

using shell::InvokeRequest;
using shell::InvokeResolver;

// Reads one command's arguments in table order; after the first failure it reads nothing more.
class ArgReader {
 public:
  ArgReader(const InvokeRequest& request, shell::ManagedState& state)
      : request_(request), state_(state) {}

  template <class T>
  ArgReader& arg(std::string_view key, T& out,
                 ArgResult<T> (*decode)(std::string_view, std::string_view, const InvokeRequest&)) {
    if (error_) return *this;
    auto result = decode(request_.command, key, request_);
    if (auto* error = std::get_if<ArgError>(&result)) {
      error_ = std::move(error->text);
    } else {
      out = std::move(std::get<T>(result));
    }
    return *this;
  }

  template <class T>
  ArgReader& state(std::shared_ptr<T>& out) {
    if (error_) return *this;
    out = state_.get<T>();
    if (!out) error_ = invalid_args_text(request_.command, "state", "state is not managed");
    return *this;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const InvokeRequest& request_;
  shell::ManagedState& state_;
  std::optional<std::string> error_;
};

// Commands without arguments read nothing, whatever the body holds.
template <class Args>
requires std::is_empty_v<Args>
void read(ArgReader&, Args&) {}

void read(ArgReader& r, SetCloseToTrayArgs& a) {
  r.state(a.state).arg("enabled", a.enabled, decode_flag);
}
void read(ArgReader& r, CaptureFullscreenArgs& a) {
  r.arg("monitorId", a.monitor_id, decode_optional_u32);
}
void read(ArgReader& r, CaptureWindowArgs& a) { r.arg("id", a.id, decode_text); }
void read(ArgReader& r, GetWindowThumbnailsArgs& a) { r.arg("ids", a.ids, decode_text_list); }
void read(ArgReader& r, SaveImageArgs& a) {
  r.arg("bytes", a.bytes, decode_bytes).arg("targetDir", a.target_dir, decode_optional_text);
}
void read(ArgReader& r, CopyToClipboardArgs& a) { r.arg("bytes", a.bytes, decode_bytes); }
void read(ArgReader& r, CopyTextToClipboardArgs& a) { r.arg("text", a.text, decode_text); }
void read(ArgReader& r, OcrImageArgs& a) { r.arg("bytes", a.bytes, decode_bytes); }
void read(ArgReader& r, SaveProjectArgs& a) {
  r.arg("dir", a.dir, decode_text)
      .arg("media", a.media, decode_text_map)
      .arg("manifestName", a.manifest_name, decode_text)
      .arg("projectJson", a.project_json, decode_text);
}
void read(ArgReader& r, PruneProjectAssetsArgs& a) {
  r.arg("dir", a.dir, decode_text).arg("keep", a.keep, decode_text_list);
}
void read(ArgReader& r, StartRecordingArgs& a) {
  r.state(a.state)
      .arg("target", a.target, decode_text)
      .arg("id", a.id, decode_optional_text)
      .arg("fps", a.fps, decode_optional_u64)
      .arg("warmup", a.warmup, decode_optional_flag)
      .arg("micDevice", a.mic_device, decode_optional_text)
      .arg("enableMic", a.enable_mic, decode_optional_flag)
      .arg("enableSys", a.enable_sys, decode_optional_flag)
      .arg("captureCursor", a.capture_cursor, decode_optional_flag)
      .arg("webcamDevice", a.webcam_device, decode_optional_text)
      .arg("enableWebcam", a.enable_webcam, decode_optional_flag)
      .arg("videoCodec", a.video_codec, decode_optional_text)
      .arg("videoOutputDir", a.video_output_dir, decode_optional_text);
}
void read(ArgReader& r, StopRecordingArgs& a) { r.state(a.state); }
void read(ArgReader& r, PauseRecordingArgs& a) { r.state(a.state); }
void read(ArgReader& r, ResumeRecordingArgs& a) { r.state(a.state); }
void read(ArgReader& r, ConfirmRecordingArgs& a) { r.state(a.state); }
void read(ArgReader& r, SetMicMutedArgs& a) { r.state(a.state).arg("muted", a.muted, decode_flag); }
void read(ArgReader& r, SetSysMutedArgs& a) { r.state(a.state).arg("muted", a.muted, decode_flag); }
void read(ArgReader& r, StartAudioPreviewArgs& a) {
  r.state(a.state).arg("deviceName", a.device_name, decode_optional_text);
}
void read(ArgReader& r, StopAudioPreviewArgs& a) { r.state(a.state); }
void read(ArgReader& r, StartVoiceoverRecordingArgs& a) {
  r.state(a.state).arg("deviceName", a.device_name, decode_optional_text);
}
void read(ArgReader& r, StopVoiceoverRecordingArgs& a) {
  r.state(a.state).arg("outPath", a.out_path, decode_text);
}
void read(ArgReader& r, GetVideoInfoArgs& a) { r.arg("path", a.path, decode_text); }
void read(ArgReader& r, GetVideoThumbnailsArgs& a) {
  r.arg("path", a.path, decode_text)
      .arg("count", a.count, decode_u32)
      .arg("thumbWidth", a.thumb_width, decode_optional_u32);
}
void read(ArgReader& r, ReadTrackingDataArgs& a) { r.arg("path", a.path, decode_text); }
void read(ArgReader& r, DeleteVideoFilesArgs& a) {
  r.arg("videoPath", a.video_path, decode_text)
      .arg("audioSystemPath", a.audio_system_path, decode_text)
      .arg("audioMicPath", a.audio_mic_path, decode_text)
      .arg("trackingPath", a.tracking_path, decode_text);
}
void read(ArgReader& r, FlattenVoiceoverArgs& a) {
  r.arg("clips", a.clips, decode_vo_clips)
      .arg("outDuration", a.out_duration, decode_number)
      .arg("outputPath", a.output_path, decode_text);
}
void read(ArgReader& r, ExportVideoAsGifArgs& a) {
  r.arg("videoPath", a.video_path, decode_text)
      .arg("outputPath", a.output_path, decode_text)
      .arg("fps", a.fps, decode_u32)
      .arg("width", a.width, decode_u32)
      .arg("trimStart", a.trim_start, decode_optional_number)
      .arg("trimEnd", a.trim_end, decode_optional_number);
}
void read(ArgReader& r, MixAudioTracksForExportArgs& a) {
  r.arg("videoPath", a.video_path, decode_text)
      .arg("audioSystemPath", a.audio_system_path, decode_text)
      .arg("audioMicPath", a.audio_mic_path, decode_text)
      .arg("includeSystem", a.include_system, decode_flag)
      .arg("includeMic", a.include_mic, decode_flag)
      .arg("sysVolume", a.sys_volume, decode_optional_number)
      .arg("micVolume", a.mic_volume, decode_optional_number)
      .arg("micOffset", a.mic_offset, decode_optional_number)
      .arg("trimStart", a.trim_start, decode_optional_number)
      .arg("trimEnd", a.trim_end, decode_optional_number)
      .arg("musicPath", a.music_path, decode_optional_text)
      .arg("musicVolume", a.music_volume, decode_optional_number)
      .arg("musicOffset", a.music_offset, decode_optional_number)
      .arg("voPath", a.vo_path, decode_optional_text)
      .arg("voVolume", a.vo_volume, decode_optional_number)
      .arg("cardPath", a.card_path, decode_optional_text)
      .arg("cardVolume", a.card_volume, decode_optional_number)
      .arg("editList", a.edit_list, decode_optional_edit_list)
      .arg("outputPath", a.output_path, decode_text)
      .arg("outputFormat", a.output_format, decode_optional_text);
}

void reply(const InvokeResolver& resolver, CommandResult result) {
  if (auto* error = std::get_if<std::string>(&result)) {
    resolver.reject(nlohmann::json(std::move(*error)));
  } else {
    resolver.resolve(std::move(std::get<nlohmann::json>(result)));
  }
}

// Decodes, and only when every argument decoded, runs the body; replies either way, also when
// the body throws (on a worker nothing else would catch it).
template <class Args>
void run_body(const CommandBody<Args>& body, CommandContext& context, const InvokeRequest& request,
              const InvokeResolver& resolver) {
  shell::run_guarded(request.command, resolver, [&] {
    Args args;
    ArgReader reader(request, context.state());
    read(reader, args);
    if (reader.error()) {
      resolver.reject(nlohmann::json(*reader.error()));
      return;
    }
    reply(resolver, body(context, std::move(args)));
  });
}

enum class Mode { Sync, Async };

struct Row {
  std::string_view name;
  Mode mode;
  void (*run)(const CommandBodies&, CommandContext&, const InvokeRequest&, const InvokeResolver&);
  void (*spawn)(const CommandBodies&, CommandContext&, InvokeRequest&&, InvokeResolver);
};

template <class Args, CommandBody<Args> CommandBodies::*Body>
void run_row(const CommandBodies& bodies, CommandContext& context, const InvokeRequest& request,
             const InvokeResolver& resolver) {
  run_body(bodies.*Body, context, request, resolver);
}

// The task owns its body, request and reply handle, so it outlives the table's caller.
template <class Args, CommandBody<Args> CommandBodies::*Body>
void spawn_row(const CommandBodies& bodies, CommandContext& context, InvokeRequest&& request,
               InvokeResolver resolver) {
  context.spawn([body = bodies.*Body, request = std::move(request),
                 resolver = std::move(resolver)](CommandContext& task_context) {
    run_body(body, task_context, request, resolver);
  });
}

template <class Args, CommandBody<Args> CommandBodies::*Body>
constexpr Row row(std::string_view name, Mode mode) {
  return Row{name, mode, &run_row<Args, Body>, &spawn_row<Args, Body>};
}

using B = CommandBodies;
constexpr Mode kSync = Mode::Sync;
constexpr Mode kAsync = Mode::Async;

constexpr std::array kRows{
    row<GetHwidArgs, &B::get_hwid>("get_hwid", kSync),
    row<BuildDiagnosticsReportArgs, &B::build_diagnostics_report>("build_diagnostics_report",
                                                                  kSync),
    row<OpenLogFolderArgs, &B::open_log_folder>("open_log_folder", kSync),
    row<SetCloseToTrayArgs, &B::set_close_to_tray>("set_close_to_tray", kSync),
    row<CaptureFullscreenArgs, &B::capture_fullscreen>("capture_fullscreen", kSync),
    row<CaptureWindowArgs, &B::capture_window>("capture_window", kSync),
    row<GetMonitorsArgs, &B::get_monitors>("get_monitors", kSync),
    row<GetOpenWindowsArgs, &B::get_open_windows>("get_open_windows", kSync),
    row<GetMonitorPreviewsArgs, &B::get_monitor_previews>("get_monitor_previews", kSync),
    row<GetWindowThumbnailsArgs, &B::get_window_thumbnails>("get_window_thumbnails", kSync),
    row<SaveImageArgs, &B::save_image>("save_image", kSync),
    row<CopyToClipboardArgs, &B::copy_to_clipboard>("copy_to_clipboard", kSync),
    row<CopyTextToClipboardArgs, &B::copy_text_to_clipboard>("copy_text_to_clipboard", kSync),
    row<OcrImageArgs, &B::ocr_image>("ocr_image", kSync),
    row<SaveProjectArgs, &B::save_project>("save_project", kSync),
    row<PruneProjectAssetsArgs, &B::prune_project_assets>("prune_project_assets", kSync),
    row<StartRecordingArgs, &B::start_recording>("start_recording", kAsync),
    row<StopRecordingArgs, &B::stop_recording>("stop_recording", kAsync),
    row<PauseRecordingArgs, &B::pause_recording>("pause_recording", kAsync),
    row<ResumeRecordingArgs, &B::resume_recording>("resume_recording", kAsync),
    row<ConfirmRecordingArgs, &B::confirm_recording>("confirm_recording", kAsync),
    row<SetMicMutedArgs, &B::set_mic_muted>("set_mic_muted", kAsync),
    row<SetSysMutedArgs, &B::set_sys_muted>("set_sys_muted", kAsync),
    row<StartAudioPreviewArgs, &B::start_audio_preview>("start_audio_preview", kAsync),
    row<StopAudioPreviewArgs, &B::stop_audio_preview>("stop_audio_preview", kAsync),
    row<GetAudioDevicesArgs, &B::get_audio_devices>("get_audio_devices", kAsync),
    row<GetWebcamsArgs, &B::get_webcams>("get_webcams", kAsync),
    row<GetAvailableCodecsArgs, &B::get_available_codecs>("get_available_codecs", kAsync),
    row<StartVoiceoverRecordingArgs, &B::start_voiceover_recording>("start_voiceover_recording",
                                                                    kAsync),
    row<StopVoiceoverRecordingArgs, &B::stop_voiceover_recording>("stop_voiceover_recording",
                                                                  kAsync),
    row<GetVideoInfoArgs, &B::get_video_info>("get_video_info", kAsync),
    row<GetVideoThumbnailsArgs, &B::get_video_thumbnails>("get_video_thumbnails", kAsync),
    row<ReadTrackingDataArgs, &B::read_tracking_data>("read_tracking_data", kAsync),
    row<DeleteVideoFilesArgs, &B::delete_video_files>("delete_video_files", kAsync),
    row<FlattenVoiceoverArgs, &B::flatten_voiceover>("flatten_voiceover", kAsync),
    row<ExportVideoAsGifArgs, &B::export_video_as_gif>("export_video_as_gif", kAsync),
    row<MixAudioTracksForExportArgs, &B::mix_audio_tracks_for_export>("mix_audio_tracks_for_export",
                                                                      kAsync),
};
static_assert(kRows.size() == 37);

// Exact, byte-for-byte comparison over views: matching allocates nothing.
const Row* find_row(std::string_view name) {
  for (const Row& row : kRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The shell's App as a command context. Cheap to make: each task makes its own.
class AppCommandContext final : public CommandContext {
 public:
  explicit AppCommandContext(shell::App& app) : app_(app) {}
  shell::App& app() override { return app_; }
  shell::ManagedState& state() override { return app_.state(); }
  void spawn(std::function<void(CommandContext&)> task) override {
    shell::App* app = &app_;
    app_.runtime().spawn([app, task = std::move(task)] {
      AppCommandContext context(*app);
      task(context);
    });
  }

 private:
  shell::App& app_;
};

}  // namespace

CommandTable::CommandTable(CommandBodies bodies) : bodies_(std::move(bodies)) {}

bool CommandTable::dispatch(CommandContext& context, InvokeRequest&& request,
                            InvokeResolver resolver) const {
  const Row* row = find_row(request.command);
  if (row == nullptr) return false;
  if (row->mode == Mode::Sync) {
    row->run(bodies_, context, request, resolver);
  } else {
    row->spawn(bodies_, context, std::move(request), std::move(resolver));
  }
  return true;
}

bool CommandTable::dispatch(CommandContext& context, const InvokeRequest& request,
                            InvokeResolver resolver) const {
  const Row* row = find_row(request.command);
  if (row == nullptr) return false;
  if (row->mode == Mode::Sync) {
    row->run(bodies_, context, request, resolver);
  } else {
    row->spawn(bodies_, context, InvokeRequest(request), std::move(resolver));
  }
  return true;
}

shell::InvokeHandler make_invoke_handler(CommandBodies bodies) {
  auto table = std::make_shared<const CommandTable>(std::move(bodies));
  return [table](shell::App& app, InvokeRequest&& request, InvokeResolver resolver) {
    AppCommandContext context(app);
    return table->dispatch(context, std::move(request), std::move(resolver));
  };
}

}  // namespace lumaquill
