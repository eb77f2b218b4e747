#include "commands/editor/video_file_commands.h"

#include "commands/ffmpeg_of.h"
#include "commands/path_args.h"
#include "editor/recording_deletion.h"
#include "editor/tracking_data.h"
#include "editor/video_probe.h"
#include "editor/video_thumbnails.h"

namespace lumaquill::commands::editor {

namespace ed = lumaquill::editor;

CommandRows video_file_commands() {
  return {
      command<GetVideoInfoArgs>(
          "get_video_info", CommandMode::Job,
          [](ArgReader& r, GetVideoInfoArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext& context, GetVideoInfoArgs a) -> CommandResult {
            auto video = video_input(a.path);
            if (!video) return command_error(std::move(video).error());
            HeldInputs held;
            auto info = ed::probe_video_info(ffmpeg_of(context), held.hold(std::move(*video)));
            if (!info) return command_error(held.named(std::move(info).error()));
            return command_ok(ed::to_json(*info));
          }),
      command<GetVideoThumbnailsArgs>(
          "get_video_thumbnails", CommandMode::Job,
          [](ArgReader& r, GetVideoThumbnailsArgs& a) {
            r.arg("path", a.path, decode_text)
                .arg("count", a.count, decode_u32)
                .arg("thumbWidth", a.thumb_width, decode_optional_u32);
          },
          [](CommandContext& context, GetVideoThumbnailsArgs a) -> CommandResult {
            auto video = video_input(a.path);
            if (!video) return command_error(std::move(video).error());
            HeldInputs held;
            auto thumbnails = ed::make_video_thumbnails(
                ffmpeg_of(context), held.hold(std::move(*video)), a.count, a.thumb_width);
            if (!thumbnails) return command_error(held.named(std::move(thumbnails).error()));
            nlohmann::json list = nlohmann::json::array();
            for (const auto& t : *thumbnails) list.push_back(ed::to_json(t));
            return command_ok(std::move(list));
          }),
      command<ReadTrackingDataArgs>(
          "read_tracking_data", CommandMode::Async,
          [](ArgReader& r, ReadTrackingDataArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext&, ReadTrackingDataArgs a) -> CommandResult {
            auto file =
                platform::open_input(platform::command_path_scope(), a.path, ed::kMaxTrackingFile);
            if (auto* r = std::get_if<platform::PathRefusal>(&file)) {
              return command_error("Failed to read tracking file: " + r->text);
            }
            return command_outcome(
                ed::read_tracking_data(std::get<platform::InputFile>(file).fd.get()));
          }),
      command<DeleteVideoFilesArgs>(
          "delete_video_files", CommandMode::Async,
          [](ArgReader& r, DeleteVideoFilesArgs& a) {
            r.arg("videoPath", a.video_path, decode_text)
                .arg("audioSystemPath", a.audio_system_path, decode_text)
                .arg("audioMicPath", a.audio_mic_path, decode_text)
                .arg("trackingPath", a.tracking_path, decode_text);
          },
          [](CommandContext&, DeleteVideoFilesArgs a) -> CommandResult {
            const ed::RecordingFiles files{a.video_path, a.audio_system_path, a.audio_mic_path,
                                           a.tracking_path};
            return command_outcome(ed::delete_recording_files(platform::command_path_scope(), files,
                                                              standard_console()));
          }),
  };
}

}  // namespace lumaquill::commands::editor
