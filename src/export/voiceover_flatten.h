#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "export/edit_list.h"
#include "platform/files/path_policy.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

// The graph that lays each clip's piece at its output time, summed into "[a]" of exactly
// `out_duration` seconds.
std::string flatten_graph(const std::vector<VoClipData>& clips, double out_duration);

// FFmpeg's arguments for rendering the clips into a 48 kHz stereo float WAV at `output`.
std::vector<std::string> flatten_arguments(const std::vector<VoClipData>& clips,
                                           double out_duration, const std::string& output);

// Renders the clips into `output`: FFmpeg writes the output's new file beside the target, which
// replaces the target only once complete, so renders of one mix at once never tear it and a
// failed one leaves the previous file whole (and its own new file removed).
Result<void> flatten_voiceover(const platform::ProgramLookup& ffmpeg,
                               const std::vector<VoClipData>& clips, double out_duration,
                               platform::OutputFile& output);

}  // namespace lumaquill::exporting
