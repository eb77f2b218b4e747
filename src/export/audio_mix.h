#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "export/edit_list.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

// What the export hands over for the final file: the silent rendered video, the recorded and
// added tracks with their gains, the edit list the recorded tracks follow, and the output.
struct MixRequest {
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
  // The new file at `output_path` (see platform::OutputFile), held open by the caller, which
  // puts it in the output's place once the mix succeeded: the mix writes it by this descriptor.
  int output_fd = -1;
};

// Prepares the recorded tracks (microphone sync, then the edit list) into WAVs beside the output
// whose names no other call shares, mixes everything onto the copied video and writes the
// output, always limited to the video's length, into the held `output_fd`. The WAVs go in every
// case; the
// rendered video is left to the caller, which removes it once the output is in place: after a
// failure it stays and the error text names it.
Result<void> mix_audio_tracks(const platform::ProgramLookup& ffmpeg, const MixRequest& request);

}  // namespace lumaquill::exporting
