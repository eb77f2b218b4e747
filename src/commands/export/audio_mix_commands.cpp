/*
 * Handles the sound side of an export and the temporary video it starts from. The page creates a
 * temporary video, then either mixes it into the output or discards it; the TemporaryVideos
 * registry links these commands, since only a file registered by the first is removed by the
 * others. Flattening voiceover clips into one WAV stands apart from that registry. Paths are
 * opened and checked before ffmpeg starts, and the inputs stay held until the handler is done with
 * them.
 */
#include "commands/export/audio_mix_commands.h"

#include "commands/export/temporary_videos.h"
#include "commands/ffmpeg_of.h"
#include "commands/path_args.h"
#include "export/voiceover_flatten.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/logging.h"

namespace lumaquill::commands::exporting {
namespace {

using lumaquill::exporting::TemporaryVideos;

auto log() { return logger("lumaquill_lib::export"); }

// What the mix works with once its paths are judged: each input held (a track whose file is
// missing takes no part), the output's new file, which the mix writes and which replaces the
// output once the mix succeeded, and the rendered video, removed then when this program made it.
struct MixFiles {
  // The path texts put into the arguments come from here, so this object has to outlive the mix
  // that uses them.
  HeldInputs held;
  platform::OutputFile output;
  platform::RemovableFile video;
};

// Checks the paths and rewrites `a` in place: afterwards its inputs are held paths and its output
// is the new file being written. The first failure returns an error, and `a` may then be partly
// rewritten, so it must not be used.
Result<MixFiles> resolve_mix_paths(MixAudioTracksForExportArgs& a) {
  const platform::PathScope scope = platform::command_path_scope();
  auto video = media_input(a.video_path);
  if (!video) return Error{std::move(video).error()};
  // Opened from the path already judged, not from the page's text, and before the mix starts, so
  // that the later removal concerns the file that was mixed.
  auto removable = platform::as_result(platform::open_for_removal(scope, video->path.string()));
  if (!removable) return Error{std::move(removable).error()};
  constexpr std::string_view kVideo[] = {".mp4", ".webm"};
  auto output = platform::as_result(platform::create_output(scope, a.output_path, kVideo, true));
  if (!output) return Error{std::move(output).error()};
  // Compares the two checked paths, and does so before both objects are moved from below. Without
  // it the finished mix would replace its own source.
  if (output->target() == video->path) {
    return Error{"The output would overwrite the rendered video: " + a.output_path};
  }
  // `held` starts empty and is filled inside the object that is returned, so the inputs travel
  // with it.
  MixFiles files{{}, std::move(*output), std::move(*removable)};
  a.video_path = files.held.hold(std::move(*video));
  // These two are plain strings, so a track whose file is missing is marked by an empty path.
  // Another failure still refuses the whole mix.
  for (std::string* track : {&a.audio_system_path, &a.audio_mic_path}) {
    auto input = optional_media_input(*track);
    if (!input) return Error{std::move(input).error()};
    *track = *input ? files.held.hold(std::move(**input)) : "";
  }
  // These tracks are optional: one the page left out is skipped, and one whose file is missing
  // becomes nullopt, so the mix sees both cases alike.
  for (std::optional<std::string>* track : {&a.music_path, &a.vo_path, &a.card_path}) {
    if (!*track) continue;
    auto input = optional_media_input(**track);
    if (!input) return Error{std::move(input).error()};
    *track = *input ? std::optional(files.held.hold(std::move(**input))) : std::nullopt;
  }
  // Set last because the overwrite message above quotes the output path as the page gave it. The
  // mix writes here, and the real target changes only at commit.
  a.output_path = files.output.writing().string();
  a.output_fd = files.output.fd();
  return files;
}

// The page's render writes its temporary video into a file made new here, which is the
// export's own from then on. A file already there is left as it is, unless made here before.
CommandResult create_export_video(TemporaryVideos& videos, const std::string& path) {
  // Two layers of failure: the outer error ends the command, while a refusal inside the result is
  // not final and lets the creation below decide.
  auto there = temporary_video_at(path);
  if (!there) return command_error(std::move(there).error());
  if (auto* existing = std::get_if<platform::RemovableFile>(&*there)) {
    // Asking twice for the same path succeeds the second time, as long as the file there is the
    // one registered.
    if (videos.holds(*existing)) return command_ok();
    return command_error(not_made_here(path));
  }
  auto made = platform::create_new_file(platform::command_path_scope(), path);
  if (auto* refusal = std::get_if<platform::PathRefusal>(&made)) {
    // Something can take the name between the look above and the creation. It gets the same answer
    // as a file that was found there at first.
    if (refusal->error == EEXIST) return command_error(not_made_here(path));
    return command_error(std::move(refusal->text));
  }
  const auto& file = std::get<platform::NewFile>(made);
  // The device and inode numbers identify the file itself, so another file put at the same path
  // later does not pass for this one.
  struct stat st {};
  if (::fstat(file.fd.get(), &st) != 0) {
    // Saved first, because removing the file can change errno.
    const int failed = errno;
    // A file that could not be registered would be refused by discard and by the next create, so
    // it is not left behind.
    file.remove();
    return command_error("Failed to create " + path + ": " +
                         std::system_category().message(failed));
  }
  videos.add({st.st_dev, st.st_ino, file.path});
  return command_ok();
}

// A cancelled or failed render leaves its temporary video: removed here, and only one this
// program made for an export in this run, so the page cannot remove anything else.
CommandResult discard_export_video(TemporaryVideos& videos, const std::string& path) {
  auto there = temporary_video_at(path);
  if (!there) return command_error(std::move(there).error());
  if (auto* refusal = std::get_if<platform::PathRefusal>(&*there)) {
    // Nothing to remove is success, so discarding twice, or before the file was created, does no
    // harm.
    if (refusal->kind == platform::PathRefusal::Kind::Missing) return command_ok();
    return command_error(std::move(refusal->text));
  }
  const auto& file = std::get<platform::RemovableFile>(*there);
  const auto removed = videos.remove_if_made_here(file);
  // An empty result means the registry does not hold this file; otherwise the value is an errno,
  // with 0 for removed.
  if (!removed) return command_error(not_made_here(path));
  // ENOENT means the file vanished after it was opened above, which is the outcome wanted; a value
  // such as EACCES is reported.
  if (*removed != 0 && *removed != ENOENT) {
    return command_error("Failed to remove " + path + ": " +
                         std::system_category().message(*removed));
  }
  return command_ok();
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
            HeldInputs held;
            // Every clip is required here, unlike the tracks of a mix: one that cannot be opened
            // refuses the whole command. Each path is replaced in place by its held one, so `held`
            // must live until ffmpeg has finished.
            for (auto& clip : a.clips) {
              auto input = media_input(clip.path);
              if (!input) return command_error(std::move(input).error());
              clip.path = held.hold(std::move(*input));
            }
            constexpr std::string_view kWav[] = {".wav"};
            auto output = platform::as_result(
                platform::create_output(scope, a.output_path, kWav, /*may_replace=*/true));
            if (!output) return command_error(std::move(output).error());
            // The output object itself is handed over, not its path, and no commit follows in this
            // handler.
            if (auto made = lumaquill::exporting::flatten_voiceover(ffmpeg_of(context), a.clips,
                                                                    a.out_duration, *output);
                !made) {
              return command_error(held.named(std::move(made).error()));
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
            // `files` owns what the rewritten arguments refer to, so it stays in scope through the
            // mix, the commit and the removal.
            auto files = resolve_mix_paths(a);
            if (!files) return command_error(std::move(files).error());
            if (auto mixed = lumaquill::exporting::mix_audio_tracks(ffmpeg_of(context), a);
                !mixed) {
              // Returning here leaves the output uncommitted and the rendered video in place, so
              // the mix can be tried again without rendering.
              return command_error(files->held.named(std::move(mixed).error()));
            }
            // The commit has to come before the video's removal: the other way round, a failed
            // commit would leave neither the output nor the video.
            if (auto replaced = files->output.commit(); !replaced) {
              return command_error("Failed to write " + files->output.target().string() + ": " +
                                   replaced.error() + "\nThe rendered video is kept at " +
                                   files->video.path().string());
            }
            // The rendered video goes once the output is in its place: only the file judged,
            // never what took its name since, and only when this program made it for an export.
            if (!temporary_videos(context).remove_if_made_here(files->video)) {
              // Reached when the registry does not hold the video, for example one that was
              // already on disk before the export. The command still succeeds.
              log()->info(
                  "[Export] Mixed into {}; the video {} is kept: it was not made by this "
                  "program for an export",
                  files->output.target().string(), files->video.path().string());
            }
            return command_ok();
          }),
      command<ExportVideoPathArgs>(
          "create_export_video", CommandMode::Async,
          [](ArgReader& r, ExportVideoPathArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext& context, ExportVideoPathArgs a) {
            return create_export_video(temporary_videos(context), a.path);
          }),
      command<ExportVideoPathArgs>(
          "discard_export_video", CommandMode::Async,
          [](ArgReader& r, ExportVideoPathArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext& context, ExportVideoPathArgs a) {
            // Works on the same registry as create_export_video, which is how a file made there is
            // recognised here.
            return discard_export_video(temporary_videos(context), a.path);
          }),
  };
}

}  // namespace lumaquill::commands::exporting
