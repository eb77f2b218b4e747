/*
 * Builds the final FFmpeg command line from a plan: inputs first, then filters and stream maps,
 * codecs, and output options. Each track present is recorded with its input number, and the filter
 * graph refers to tracks by these numbers, so inputs and track list must grow together. Filters
 * are added only where needed, which lets untouched video be copied.
 */
#include "export/mix_arguments.h"

#include <cmath>

#include "base/decimal_text.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

constexpr const char* kRetime = "[0:v]setpts=PTS-STARTPTS[vout]";

// A volume within 0.001 of 1 counts as unchanged, so 1.0005 needs no filter.
bool changed(double volume) { return std::abs(volume - 1) > 0.001; }

std::string input_audio(int index) { return "[" + std::to_string(index) + ":a]"; }

std::string volume_chain(int index, double volume, const char* out) {
  return input_audio(index) + "volume=" + shortest_decimal(volume) + "[" + out + "]";
}

std::string joined(const std::vector<std::string>& chains) {
  std::string text;
  for (const auto& chain : chains) text += (text.empty() ? "" : ";") + chain;
  return text;
}

struct Track {
  int input;
  double volume;
  const char* name;
  bool recorded;
};

}  // namespace

std::vector<std::string> build_mix_arguments(const MixPlan& plan) {
  const bool retimed = plan.trim_start > 0;
  const std::string trim = shortest_decimal(plan.trim_start);
  std::vector<std::string> args{"-i", platform::ffmpeg_file_argument(plan.video)};
  std::vector<Track> tracks;
  // Input 0 is the video. Absent tracks use up no number: with only microphone and music, they are
  // 1 and 2.
  int next = 1;
  const auto add = [&](const std::optional<std::string>& path, double volume, const char* name,
                       bool recorded, std::optional<std::string> seek) {
    if (!path) return;
    // An -ss applies to the next -i only, so each track carries its own seek.
    if (seek) {
      args.push_back("-ss");
      args.push_back(*seek);
    }
    args.push_back("-i");
    args.push_back(platform::ffmpeg_file_argument(*path));
    tracks.push_back({next++, volume, name, recorded});
  };
  const auto trim_seek = retimed ? std::optional(trim) : std::nullopt;
  add(plan.system, plan.system_volume, "sys", true, trim_seek);
  add(plan.microphone, plan.microphone_volume, "mic", true, trim_seek);
  add(plan.music, plan.music_volume, "music", false,
      plan.music_offset > 0 ? std::optional(shortest_decimal(plan.music_offset)) : std::nullopt);
  add(plan.voiceover, plan.voiceover_volume, "vo", false, std::nullopt);
  add(plan.card, plan.card_volume, "card", false, std::nullopt);

  const auto video_part = [&] {
    if (!retimed) {
      // Copying is possible only without a filter; re-timed frames have to be encoded again.
      args.insert(args.end(), {"-c:v", "copy"});
    } else if (plan.webm) {
      // For VP9, a bit rate of 0 makes -crf a constant quality rather than a capped one.
      args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "33", "-b:v", "0", "-deadline",
                               "realtime", "-cpu-used", "8"});
    } else {
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18"});
    }
  };
  const auto audio_part = [&] {
    args.insert(args.end(), {"-c:a", plan.webm ? "libopus" : "aac", "-b:a", "128k"});
  };
  const std::string video_map = retimed ? "[vout]" : "0:v";

  if (tracks.empty()) {
    if (retimed) args.insert(args.end(), {"-vf", "setpts=PTS-STARTPTS"});
    args.insert(args.end(), {"-map", "0:v"});
    video_part();
    args.push_back("-an");
  } else {
    std::vector<std::string> chains;
    if (retimed) chains.emplace_back(kRetime);
    std::string audio_map = "[aout]";
    if (tracks.size() == 1) {
      const Track& only = tracks.front();
      // A recorded track at unchanged volume is mapped straight from its input, as "1:a" without
      // brackets, since brackets would name a filter output.
      if (!only.recorded || changed(only.volume)) {
        chains.push_back(volume_chain(only.input, only.volume, "aout"));
      } else {
        audio_map = std::to_string(only.input) + ":a";
      }
    } else {
      std::string labels;
      for (const Track& track : tracks) {
        if (track.recorded && !changed(track.volume)) {
          labels += input_audio(track.input);
          continue;
        }
        chains.push_back(volume_chain(track.input, track.volume, track.name));
        labels += std::string("[") + track.name + "]";
      }
      // System at 1 and music at 0.5 give "[2:a]volume=0.5[music];[1:a][music]amix=inputs=2..."
      // after any re-timing chain. The mix ends with the first track added, and normalize=0 keeps
      // amix from lowering each track by the number of inputs.
      chains.push_back(labels + "amix=inputs=" + std::to_string(tracks.size()) +
                       ":duration=first:normalize=0[aout]");
    }
    // Empty when a single recorded track is unchanged and the video is not re-timed; the option is
    // then left out.
    if (!chains.empty()) args.insert(args.end(), {"-filter_complex", joined(chains)});
    args.insert(args.end(), {"-map", video_map, "-map", audio_map});
    video_part();
    audio_part();
  }
  // Behind all inputs, -t limits the output's length.
  if (plan.duration_limit) args.insert(args.end(), {"-t", shortest_decimal(*plan.duration_limit)});
  args.push_back("-y");
  if (plan.muxer) args.insert(args.end(), {"-f", *plan.muxer});
  args.push_back(platform::ffmpeg_file_argument(plan.output));
  return args;
}

}  // namespace lumaquill::exporting
