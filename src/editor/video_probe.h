#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "editor/video_info.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::editor {

// FFmpeg's arguments for describing `path` without writing anything.
std::vector<std::string> probe_arguments(const std::string& path);

// Length, size and frame rate of the video at `path`. A missing or unreadable file, or one
// FFmpeg finds no video stream in, is an error of its own, so that callers can tell a broken
// recording from a video whose fields merely could not be read (those keep their defaults).
// Otherwise the lookup's text, "Failed to spawn ffmpeg: …", or "Cannot read video file …" when
// FFmpeg made no progress (a device or pipe that never answers) and was stopped.
Result<VideoInfo> probe_video_info(const platform::ProgramLookup& ffmpeg, const std::string& path);

}  // namespace lumaquill::editor
