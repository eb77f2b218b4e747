#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::platform {

// A path as FFmpeg must read it, for an input as for an output: "file:" and the absolute,
// normalised path, so that no name can pick a protocol ("http://...", "concat:a|b") or pass for
// an option ("-version").
std::string ffmpeg_file_argument(const std::filesystem::path& path);

// `argument` as one output of FFmpeg's tee, after its options in brackets: every character
// but letters, digits and "/._-" escaped, so that no name ends the output or starts another.
std::string ffmpeg_tee_output(const std::string& options, const std::string& argument);

// The name of a file this process holds open at `fd` ("/dev/fd/7"). Reading or stating it here
// reaches that very file, and an FFmpeg job whose arguments name it ("file:/dev/fd/7") is handed
// the descriptor itself: FFmpeg then opens the file a command judged, whatever its old path
// names by the time FFmpeg starts.
std::filesystem::path held_file_path(int fd);

// The descriptor a "file:/dev/fd/N" argument names, if that is what it is.
std::optional<int> held_file_descriptor(std::string_view argument);

}  // namespace lumaquill::platform
