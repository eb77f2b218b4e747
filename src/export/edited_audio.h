#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "export/edit_list.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

// What a play segment adds in front of its pad to change its speed: empty at speed 1, atempo
// steps (each within 0.5..2) when the pitch is kept, else a relabelled sample rate.
std::string speed_text(const PlaySegment& segment);

// Seconds the segment lasts in the exported file: the source length over the speed (a speed
// that is absent or not positive counts as 1); holds and cards their duration.
double rendered_length(const EditSegment& segment);
// The exported file's length along the whole list, summed in list order.
double rendered_length(const std::vector<EditSegment>& list);

// The filter graph that cuts input 0's audio along the list into "[out]" at 48 kHz stereo;
// "Edit list produced no audio segments" when every element is too short to keep.
Result<std::string> edited_audio_graph(const std::vector<EditSegment>& list);

// FFmpeg's arguments for rendering `input` along the list into the WAV at `output`.
Result<std::vector<std::string>> edited_audio_arguments(const std::vector<EditSegment>& list,
                                                        const std::string& input,
                                                        const std::string& output);

// FFmpeg's arguments for moving the microphone earlier by `offset` seconds at equal length.
std::vector<std::string> mic_sync_arguments(const std::string& input, double offset,
                                            const std::string& output);

// Renders `input` along the list into the WAV at `output`; the texts name the failed step.
Result<void> build_edited_audio(const platform::ProgramLookup& ffmpeg,
                                const std::vector<EditSegment>& list, const std::string& input,
                                const std::string& output);
// Writes `input` moved earlier by `offset` seconds, at its own length, into the WAV at `output`.
Result<void> apply_mic_sync(const platform::ProgramLookup& ffmpeg, const std::string& input,
                            double offset, const std::string& output);

}  // namespace lumaquill::exporting
