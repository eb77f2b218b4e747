#pragma once

#include <filesystem>
#include <string>

namespace lumaquill::platform {

// A path as FFmpeg must read it, for an input as for an output: "file:" and the absolute,
// normalised path, so that no name can pick a protocol ("http://...", "concat:a|b") or pass for
// an option ("-version").
std::string ffmpeg_file_argument(const std::filesystem::path& path);

}  // namespace lumaquill::platform
