#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumaquill::exporting {

// The resolved inputs of the export's final FFmpeg run; a track that is absent takes no part.
struct MixPlan {
  std::string video;
  std::optional<std::string> system;
  std::optional<std::string> microphone;
  std::optional<std::string> music;
  double music_offset = 0;
  std::optional<std::string> voiceover;
  std::optional<std::string> card;
  double system_volume = 1;
  double microphone_volume = 1;
  double music_volume = 1;
  double voiceover_volume = 1;
  double card_volume = 1;
  // Above 0, the recorded tracks are seeked and the video re-timed (and so re-encoded).
  double trim_start = 0;
  std::optional<double> duration_limit;
  bool webm = false;
  std::string output;
  // The output's format ("mp4", "webm") when its name does not say it (a held descriptor).
  std::optional<std::string> muxer;
};

// The final run's arguments, without the program name: the video copied unless re-timed,
// AAC (MP4) or Opus (WebM) at 128 kbit/s.
std::vector<std::string> build_mix_arguments(const MixPlan& plan);

}  // namespace lumaquill::exporting
