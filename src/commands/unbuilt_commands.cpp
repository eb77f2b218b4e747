#include "commands/unbuilt_commands.h"

namespace lumaquill::commands {
namespace {

constexpr auto kSync = CommandMode::Sync;
constexpr auto kAsync = CommandMode::Async;

template <class Args>
std::shared_ptr<const CommandRow> unbuilt(std::string_view name, CommandMode mode,
                                          typename TypedCommandRow<Args>::Read read) {
  return command<Args>(name, mode, read, [name](CommandContext&, Args) {
    return command_error(std::string(name) + " is not available in this build");
  });
}

}  // namespace

CommandRows unbuilt_commands() {
  return {
      // commands/editor
      unbuilt<SaveProjectArgs>("save_project", kSync,
                               [](ArgReader& r, SaveProjectArgs& a) {
                                 r.arg("dir", a.dir, decode_text)
                                     .arg("media", a.media, decode_text_map)
                                     .arg("manifestName", a.manifest_name, decode_text)
                                     .arg("projectJson", a.project_json, decode_text);
                               }),
      unbuilt<PruneProjectAssetsArgs>(
          "prune_project_assets", kSync,
          [](ArgReader& r, PruneProjectAssetsArgs& a) {
            r.arg("dir", a.dir, decode_text).arg("keep", a.keep, decode_text_list);
          }),
      unbuilt<GetVideoInfoArgs>(
          "get_video_info", kAsync,
          [](ArgReader& r, GetVideoInfoArgs& a) { r.arg("path", a.path, decode_text); }),
      unbuilt<GetVideoThumbnailsArgs>("get_video_thumbnails", kAsync,
                                      [](ArgReader& r, GetVideoThumbnailsArgs& a) {
                                        r.arg("path", a.path, decode_text)
                                            .arg("count", a.count, decode_u32)
                                            .arg("thumbWidth", a.thumb_width, decode_optional_u32);
                                      }),
      unbuilt<ReadTrackingDataArgs>(
          "read_tracking_data", kAsync,
          [](ArgReader& r, ReadTrackingDataArgs& a) { r.arg("path", a.path, decode_text); }),
      unbuilt<DeleteVideoFilesArgs>("delete_video_files", kAsync,
                                    [](ArgReader& r, DeleteVideoFilesArgs& a) {
                                      r.arg("videoPath", a.video_path, decode_text)
                                          .arg("audioSystemPath", a.audio_system_path, decode_text)
                                          .arg("audioMicPath", a.audio_mic_path, decode_text)
                                          .arg("trackingPath", a.tracking_path, decode_text);
                                    }),

      // commands/export
      unbuilt<FlattenVoiceoverArgs>("flatten_voiceover", kAsync,
                                    [](ArgReader& r, FlattenVoiceoverArgs& a) {
                                      r.arg("clips", a.clips, decode_vo_clips)
                                          .arg("outDuration", a.out_duration, decode_number)
                                          .arg("outputPath", a.output_path, decode_text);
                                    }),
      unbuilt<ExportVideoAsGifArgs>("export_video_as_gif", kAsync,
                                    [](ArgReader& r, ExportVideoAsGifArgs& a) {
                                      r.arg("videoPath", a.video_path, decode_text)
                                          .arg("outputPath", a.output_path, decode_text)
                                          .arg("fps", a.fps, decode_u32)
                                          .arg("width", a.width, decode_u32)
                                          .arg("trimStart", a.trim_start, decode_optional_number)
                                          .arg("trimEnd", a.trim_end, decode_optional_number);
                                    }),
      unbuilt<MixAudioTracksForExportArgs>(
          "mix_audio_tracks_for_export", kAsync,
          [](ArgReader& r, MixAudioTracksForExportArgs& a) {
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
          }),
  };
}

}  // namespace lumaquill::commands
