#pragma once

#include <string>
#include <vector>

#include "commands/command.h"
#include "export/audio_mix.h"

namespace lumaquill {

using MixAudioTracksForExportArgs = exporting::MixRequest;

struct DiscardExportVideoArgs {
  std::string path;
};

struct FlattenVoiceoverArgs {
  std::vector<VoClipData> clips;
  double out_duration = 0;
  std::string output_path;
};

namespace commands::exporting {

// mix_audio_tracks_for_export (null once the output is written), flatten_voiceover (null
// once the clips are rendered into their WAV) and discard_export_video (null once an export's
// temporary video is gone, or when there was none).
CommandRows audio_mix_commands();

}  // namespace commands::exporting
}  // namespace lumaquill
