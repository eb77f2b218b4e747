#pragma once

// The commands that have not arrived yet, grouped by the folder each will move to. Their
// arguments are decoded in full already, so the UI's calls fail only in their body.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/recording/recording_commands.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

// commands/export
struct FlattenVoiceoverArgs {
  std::vector<VoClipData> clips;
  double out_duration = 0;
  std::string output_path;
};
struct MixAudioTracksForExportArgs {
  std::string video_path;
  std::string audio_system_path;
  std::string audio_mic_path;
  bool include_system = false;
  bool include_mic = false;
  std::optional<double> sys_volume;
  std::optional<double> mic_volume;
  std::optional<double> mic_offset;
  std::optional<double> trim_start;
  std::optional<double> trim_end;
  std::optional<std::string> music_path;
  std::optional<double> music_volume;
  std::optional<double> music_offset;
  std::optional<std::string> vo_path;
  std::optional<double> vo_volume;
  std::optional<std::string> card_path;
  std::optional<double> card_volume;
  std::optional<std::vector<EditSegment>> edit_list;
  std::string output_path;
  std::optional<std::string> output_format;
};

namespace commands {

// Each answers "<name> is not available in this build" once its arguments decoded.
CommandRows unbuilt_commands();

}  // namespace commands
}  // namespace lumaquill
