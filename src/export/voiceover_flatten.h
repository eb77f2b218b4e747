#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "commands/command_args.h"
#include "editor/ffmpeg_lookup.h"

namespace lumaquill::exporting {

// The graph that lays each clip's piece at its output time, summed into "[a]" of exactly
// `out_duration` seconds.
std::string flatten_graph(const std::vector<VoClipData>& clips, double out_duration);

// FFmpeg's arguments for rendering the clips into a 48 kHz stereo float WAV at `output`.
std::vector<std::string> flatten_arguments(const std::vector<VoClipData>& clips,
                                           double out_duration, const std::string& output);

// Renders the clips into `output_path`. FFmpeg writes a name of its own beside it, renamed over
// the output only once complete, so renders of one mix at once never tear it and a failed one
// leaves the previous file whole.
Result<void> flatten_voiceover(const editor::FfmpegLookup& ffmpeg,
                               const std::vector<VoClipData>& clips, double out_duration,
                               const std::string& output_path);

}  // namespace lumaquill::exporting
