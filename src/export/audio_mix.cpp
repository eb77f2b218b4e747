/*
 * Joins the rendered video with its recorded and added audio tracks in one final FFmpeg run.
 * Before that, the recorded tracks may pass through intermediate WAVs: the microphone is shifted
 * first, then both tracks are cut along the edit list, and each step replaces the track's path
 * with its own result. `made` collects those WAVs so that they are removed after success and
 * failure alike. The remaining work settles how long the mix may last and which container it is
 * written in.
 */
#include "export/audio_mix.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/video_probe.h"
#include "export/edited_audio.h"
#include "export/ffmpeg_run.h"
#include "export/mix_arguments.h"
#include "export/wav_probe.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

namespace fs = std::filesystem;

// An error while looking, such as a directory that may not be searched, counts as absent.
bool exists(const std::string& path) {
  std::error_code failed;
  return fs::exists(path, failed) && !failed;
}

bool recorded_track(bool included, const std::string& path) {
  return included && exists(path) && wav_has_audio_data(path);
}

// An added track whose file is gone is left out of the mix; it does not fail the export.
std::optional<std::string> added_track(const std::optional<std::string>& path) {
  return path && exists(*path) ? path : std::nullopt;
}

// Removing a file that was never created is no error, so the list may name outputs of steps that
// failed before writing.
void remove_all(const std::vector<std::string>& paths) {
  std::error_code ignored;
  for (const auto& path : paths) fs::remove(path, ignored);
}

// Resolves symbolic links and dot parts as far as the path exists, so an output not yet created
// can be compared too. If either path cannot be resolved, the texts are compared as given.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code failed;
  const auto left = fs::weakly_canonical(a, failed);
  if (failed) return a == b;
  const auto right = fs::weakly_canonical(b, failed);
  if (failed) return a == b;
  return left == right;
}

// ".webm" in any letter case (the output's extension was checked that way).
bool is_webm_name(std::string_view extension) {
  // Comparing with both ends given also compares lengths, so an empty extension or ".web" does not
  // match.
  constexpr std::string_view kWebm = ".webm";
  return std::equal(extension.begin(), extension.end(), kWebm.begin(), kWebm.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

Result<void> mix_audio_tracks(const platform::ProgramLookup& ffmpeg, const MixRequest& request) {
  if (request.output_fd < 0) return Error{"No output file to write the mix into"};
  if (same_file(request.video_path, request.output_path)) {
    return Error{"The output would overwrite the rendered video: " + request.output_path};
  }
  // Temporary names carry a suffix of this call's own, so calls with one output never meet.
  const std::string call = unique_sibling("");
  // For the output "/v/out.mp4" this gives "/v/out.mp4_synced_mic", then the call's suffix, then
  // ".wav", which places the WAV in the output's directory.
  const auto temporary = [&](const char* what) {
    return request.output_path + what + call + ".wav";
  };
  std::vector<std::string> made;
  // Holds `made` by reference, so it also removes files added after this point. The checks above
  // return directly because nothing has been made yet.
  const auto fail = [&](std::string text) -> Result<void> {
    remove_all(made);
    return Error{std::move(text) + "\nThe rendered video is kept at " + request.video_path};
  };

  std::optional<std::string> system;
  if (recorded_track(request.include_system, request.audio_system_path)) {
    system = request.audio_system_path;
  }
  std::optional<std::string> microphone;
  if (recorded_track(request.include_mic, request.audio_mic_path)) {
    microphone = request.audio_mic_path;
  }

  // An offset of 1.7 becomes 1.0 and a negative one 0. At half a millisecond or less the
  // microphone is used as recorded, without an extra FFmpeg run.
  const double offset = std::clamp(request.mic_offset.value_or(0.0), 0.0, 1.0);
  if (microphone && offset > 0.0005) {
    const std::string synced = temporary("_synced_mic");
    if (auto step = apply_mic_sync(ffmpeg, *microphone, offset, synced); !step) {
      made.push_back(synced);
      return fail(std::move(step).error());
    }
    made.push_back(synced);
    microphone = synced;
  }

  // An empty edit list counts as none, so the trim values below still apply.
  const bool edited = request.edit_list && !request.edit_list->empty();
  std::optional<double> limit;
  if (edited) {
    limit = rendered_length(*request.edit_list);
    // The pointers change `system` and `microphone` in place. The microphone read here is already
    // the synced WAV if one was made, so the shift comes before the cuts.
    for (auto* track : {&system, &microphone}) {
      if (!*track) continue;
      const std::string out = temporary(track == &system ? "_edited_sys" : "_edited_mic");
      auto step = build_edited_audio(ffmpeg, *request.edit_list, **track, out);
      // With a name of its own, a partial file of a failed step is ours to remove too.
      made.push_back(out);
      if (!step) return fail(std::move(step).error());
      *track = out;
    }
  }

  MixPlan plan;
  plan.video = request.video_path;
  plan.system = system;
  plan.microphone = microphone;
  plan.music = added_track(request.music_path);
  plan.music_offset = request.music_offset.value_or(0.0);
  plan.voiceover = added_track(request.vo_path);
  plan.card = added_track(request.card_path);
  plan.system_volume = request.sys_volume.value_or(1.0);
  plan.microphone_volume = request.mic_volume.value_or(1.0);
  plan.music_volume = request.music_volume.value_or(1.0);
  plan.voiceover_volume = request.vo_volume.value_or(1.0);
  plan.card_volume = request.card_volume.value_or(1.0);
  // Trims count only without an edit list, whose segments already choose the parts played. A start
  // of 2 and an end of 10 give a limit of 8 seconds; a start alone leaves the limit to the probe
  // below.
  if (!edited && request.trim_start) plan.trim_start = *request.trim_start;
  if (!limit && !edited && request.trim_end) limit = *request.trim_end - plan.trim_start;
  // The mix ends with its first input, which need not be the video: music longer than the
  // picture would otherwise make the file longer than the picture.
  if (!limit) {
    // A failed probe or a length of zero is not an error here: the limit stays unset and the mix
    // still runs.
    if (auto info = editor::probe_video_info(ffmpeg, request.video_path);
        info && info->duration > 0) {
      limit = info->duration;
    }
  }
  plan.duration_limit = limit;
  plan.webm = request.output_format == "webm";
  plan.output = platform::held_file_path(request.output_fd).string();
  // The muxer follows the extension in `output_path`, since `plan.output` is derived from the
  // descriptor. It is decided separately from `plan.webm`, which follows the requested format.
  plan.muxer = is_webm_name(fs::path(request.output_path).extension().string()) ? "webm" : "mp4";

  auto ran = run_ffmpeg(ffmpeg, build_mix_arguments(plan), plan.output);
  if (!ran) return fail("Failed to run FFmpeg: " + std::move(ran).error());
  if (!ran->succeeded()) return fail("FFmpeg failed to mix audio: " + ran->failure());
  // The mix reads these WAVs, so they can go only once its run has ended.
  remove_all(made);
  return {};
}

}  // namespace lumaquill::exporting
