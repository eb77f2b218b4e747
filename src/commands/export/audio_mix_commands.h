#pragma once

#include <string>
#include <vector>

#include "commands/command.h"
#include "export/audio_mix.h"

namespace lumaquill {

using MixAudioTracksForExportArgs = exporting::MixRequest;

// create_export_video, discard_export_video
struct ExportVideoPathArgs {
  std::string path;
};

struct FlattenVoiceoverArgs {
  std::vector<VoClipData> clips;
  double out_duration = 0;
  std::string output_path;
};

namespace commands::exporting {

// mix_audio_tracks_for_export (null once the output is written; the rendered video removed
// when this program made it for an export), flatten_voiceover (null once the clips are rendered
// into their WAV), create_export_video (null once the file an export's render writes is made
// new and known as the export's own) and discard_export_video (null once such a file is gone,
// or when there was none; a file this program did not make is refused and left as it is).
CommandRows audio_mix_commands();

}  // namespace commands::exporting
}  // namespace lumaquill
