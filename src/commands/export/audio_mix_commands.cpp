#include "commands/export/audio_mix_commands.h"

#include "commands/editor/ffmpeg_sidecar.h"
#include "commands/path_args.h"
#include "export/voiceover_flatten.h"

namespace lumaquill::commands::exporting {
namespace {

// Puts each input's canonical path in its place (a track whose file is missing takes no part)
// and makes the output's new file, which the mix writes and which replaces the output once the
// mix succeeded.
Result<platform::OutputFile> resolve_mix_paths(MixAudioTracksForExportArgs& a) {
  auto video = media_input(a.video_path);
  if (!video) return Error{std::move(video).error()};
  a.video_path = video->path.string();
  for (std::string* track : {&a.audio_system_path, &a.audio_mic_path}) {
    auto input = optional_media_input(*track);
    if (!input) return Error{std::move(input).error()};
    *track = input->value_or("");
  }
  for (std::optional<std::string>* track : {&a.music_path, &a.vo_path, &a.card_path}) {
    if (!*track) continue;
    auto input = optional_media_input(**track);
    if (!input) return Error{std::move(input).error()};
    *track = *input;
  }
  constexpr std::string_view kVideo[] = {".mp4", ".webm"};
  auto output = platform::as_result(platform::create_output(
      platform::command_path_scope(), a.output_path, kVideo, /*may_replace=*/true));
  if (!output) return output;
  if (output->target() == video->path) {
    return Error{"The output would overwrite the rendered video: " + a.output_path};
  }
  a.output_path = output->writing().string();
  return output;
}

}  // namespace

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
            const platform::PathScope scope = platform::command_path_scope();
            for (auto& clip : a.clips) {
              auto input = media_input(clip.path);
              if (!input) return command_error(std::move(input).error());
              clip.path = input->path.string();
            }
            constexpr std::string_view kWav[] = {".wav"};
            auto output = platform::as_result(
                platform::create_output(scope, a.output_path, kWav, /*may_replace=*/true));
            if (!output) return command_error(std::move(output).error());
            if (auto made = lumaquill::exporting::flatten_voiceover(
                    editor::ffmpeg_sidecar(context), a.clips, a.out_duration, *output);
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
            auto resolved = resolve_mix_paths(a);
            if (!resolved) return command_error(std::move(resolved).error());
            if (auto mixed =
                    lumaquill::exporting::mix_audio_tracks(editor::ffmpeg_sidecar(context), a);
                !mixed) {
              return command_error(std::move(mixed).error());
            }
            if (auto replaced = resolved->commit(); !replaced) {
              return command_error("Failed to write " + resolved->target().string() + ": " +
                                   replaced.error());
            }
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::exporting
