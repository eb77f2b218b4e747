#pragma once

// The three readings of FFmpeg's description of an input (what `ffmpeg -i FILE` writes to its
// standard error), each over the whole collected text.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "editor/video_info.h"

namespace lumaquill::editor {

// Seconds from the input's "Duration: HH:MM:SS.ss," line; nothing for "N/A" or a malformed
// token. A metadata value that holds "Duration: " is not the input's line and is passed over.
std::optional<double> parse_ffmpeg_duration(std::string_view text);

// (width, height) from the first "Video:" line whose first "NNxNN" (2 to 5 digits each) has
// both numbers at least 100.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_video_resolution(
    std::string_view text);

// The number before " fps" on the first "Video:" line that has one.
std::optional<double> parse_video_fps(std::string_view text);

// Whether the text describes a video stream at all (a line "Stream #…: Video: …").
bool has_video_stream(std::string_view text);

// The three readings, each missing value at its default.
VideoInfo video_info_from(std::string_view text);

}  // namespace lumaquill::editor
