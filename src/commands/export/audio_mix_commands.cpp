#include "commands/export/audio_mix_commands.h"

#include "commands/editor/ffmpeg_sidecar.h"
#include "export/voiceover_flatten.h"

namespace lumaquill::commands::exporting {

CommandRows audio_mix_commands() {
  return {
      command<FlattenVoiceoverArgs>(
          "flatten_voiceover", CommandMode::Job,
          [](ArgReader& r, FlattenVoiceoverArgs& a) {
            r.arg("clips", a.clips, decode_vo_clips)
                .arg("outDuration", a.out_duration, decode_number)
                .arg("outputPath", a.output_path, decode_text);
          },
          [](CommandContext& context, FlattenVoiceoverArgs a) -> CommandResult {
            if (auto made = lumaquill::exporting::flatten_voiceover(
                    editor::ffmpeg_sidecar(context), a.clips, a.out_duration, a.output_path);
                !made) {
              return command_error(std::move(made).error());
            }
            return command_ok();
          }),
      command<MixAudioTracksForExportArgs>(
          "mix_audio_tracks_for_export", CommandMode::Job,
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
          },
          [](CommandContext& context, MixAudioTracksForExportArgs a) -> CommandResult {
            if (auto mixed =
                    lumaquill::exporting::mix_audio_tracks(editor::ffmpeg_sidecar(context), a);
                !mixed) {
              return command_error(std::move(mixed).error());
            }
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::exporting
