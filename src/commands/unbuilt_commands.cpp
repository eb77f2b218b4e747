/*
 * Registers export commands that decode their arguments like any other command and then answer
 * with an error. The rows differ in name, argument type and reader only; the shared template
 * supplies the body.
 */
#include "commands/unbuilt_commands.h"

namespace lumaquill::commands {
namespace {

constexpr auto kAsync = CommandMode::Async;

// Args has to be written out at each use: it appears in `read` only inside a nested type, from
// which the compiler cannot deduce it. Since that leaves the parameter's type fixed, a captureless
// lambda converts to it as it is passed.
template <class Args>
std::shared_ptr<const CommandRow> unbuilt(std::string_view name, CommandMode mode,
                                          typename TypedCommandRow<Args>::Read read) {
  // The body keeps `name` as a view, not a copy, so its characters must outlive the row; the
  // string literals passed below do. The decoded arguments arrive unnamed and are dropped.
  return command<Args>(name, mode, read, [name](CommandContext&, Args) {
    return command_error(std::string(name) + " is not available in this build");
  });
}

}  // namespace

CommandRows unbuilt_commands() {
  return {
      // commands/export
      unbuilt<FlattenVoiceoverArgs>("flatten_voiceover", kAsync,
                                    [](ArgReader& r, FlattenVoiceoverArgs& a) {
                                      r.arg("clips", a.clips, decode_vo_clips)
                                          .arg("outDuration", a.out_duration, decode_number)
                                          .arg("outputPath", a.output_path, decode_text);
                                    }),
      unbuilt<MixAudioTracksForExportArgs>(
          "mix_audio_tracks_for_export", kAsync,
          [](ArgReader& r, MixAudioTracksForExportArgs& a) {
            // The three paths, the two include flags and the output path use the plain decoders;
            // the volumes, offsets, trims, extra tracks, edit list and format use optional ones,
            // matching the std::optional fields they fill.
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
