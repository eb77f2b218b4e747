#pragma once

// Recordings are written as fragmented MP4s, so that one cut short stays playable; players
// take such a file's length from its fragments (the web view reports one fragment too few).
// A recording's FFmpeg, the screen's as the webcam's, writes the plain MP4 (one index of every
// sample) itself as it goes; a recording cut short is copied into one at the end, which takes
// the fragmented file's place only once the copy holds frames.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/process/child_process.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::video {

// Whether `path` is an MP4 a player can open with at least one frame in it: a movie header and,
// for a fragmented file, one whole fragment; for a plain file, a sample table with samples.
bool mp4_has_frames(const std::filesystem::path& path);

// The sample rate of the MP4's sound track (its media time scale); none without one.
std::optional<std::uint32_t> mp4_sound_rate(const std::filesystem::path& path);

// FFmpeg's AAC encoder begins every stream with this many samples of its own. A fragmented
// MP4 does not say so, and a plain copy of it would play them, putting the sound that much
// behind the picture.
inline constexpr std::uint32_t kAacPrimingSamples = 1024;

// FFmpeg's arguments for the copy of `mp4` into `plain`: every stream as it is, the sound
// (`sound_rate` given) moved earlier by the priming, so that the copy's edit list skips it.
std::vector<std::string> plain_copy_arguments(const std::filesystem::path& mp4,
                                              const std::filesystem::path& plain,
                                              std::optional<std::uint32_t> sound_rate);

// Where the plain MP4 of the fragmented `mp4` is made beside it: "<name>.plain.part".
std::filesystem::path plain_part_path(std::filesystem::path mp4);

// The plain MP4 a recording's FFmpeg wrote at `plain_part_path(mp4)` takes the fragmented
// file's place; the error says why it cannot (it holds no frames, the rename failed), and the
// fragmented file is then as it was.
Result<void> take_plain_part(const std::filesystem::path& mp4);

// Replaces the fragmented `mp4` by its plain copy (made at `plain_part_path(mp4)`); the error
// says why it stays fragmented. `progress` is called at each line FFmpeg writes.
Result<void> make_plain_mp4(const std::filesystem::path& mp4, const platform::ProgramLookup& ffmpeg,
                            const std::function<void()>& progress = {});

// Removes the plain MP4s a killed program left unfinished beside its recordings in `folder`
// ("recording_<stamp>.mp4.plain.part", "webcam_<stamp>.mp4.plain.part"): as large as the
// recording and without an index, they are of no use and nothing else would remove them. Only
// regular files of those names; returns the files removed.
std::vector<std::filesystem::path> remove_left_plain_parts(const std::filesystem::path& folder);

}  // namespace lumaquill::video
