#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "editor/video_probe_cache.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::editor {

// The most images one call makes: the editor's strip asks for 20, the history for 1; each image
// is an FFmpeg run.
inline constexpr std::uint32_t kMaxThumbnails = 100;
// The widths an image may be asked for: a strip's cell to a full-HD frame. Each image is
// Base64 in the answer; 100 of them at 1920 px stay near 30 MB.
inline constexpr std::uint32_t kMinThumbnailWidth = 16;
inline constexpr std::uint32_t kMaxThumbnailWidth = 1920;
// FFmpeg runs going at once; the images still come back in time order.
inline constexpr unsigned kThumbnailRuns = 4;

struct VideoThumbnail {
  double time = 0;
  std::string data;  // the JPEG, Base64
};

nlohmann::json to_json(const VideoThumbnail& thumbnail);

// FFmpeg's arguments for one JPEG at `time` (three decimals), `width` wide, on standard output:
// of the key frame at or before that time, or of the very frame there.
std::vector<std::string> thumbnail_arguments(double time, const std::string& path,
                                             std::uint32_t width, bool key_frame = true);

// `count` times spread evenly from 0 over `duration`, the last one interval before its end.
std::vector<double> thumbnail_times(double duration, std::uint32_t count);

// Probes the video (through `probe` when given), then makes one image per time; a time FFmpeg
// yields no bytes for is left out. Errors: the probe's, "Video has zero duration", a count over
// kMaxThumbnails or a width outside kMinThumbnailWidth..kMaxThumbnailWidth (both refused first),
// the lookup's text, "Failed to spawn ffmpeg for thumbnail: …", or "Failed to make a thumbnail: …"
// when a run was stopped at its limit.
Result<std::vector<VideoThumbnail>> make_video_thumbnails(const platform::ProgramLookup& ffmpeg,
                                                          const std::string& path,
                                                          std::uint32_t count,
                                                          std::optional<std::uint32_t> width,
                                                          const VideoProber& probe = {});

}  // namespace lumaquill::editor
