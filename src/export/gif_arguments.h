#pragma once

// The two FFmpeg passes of a GIF export: what they are given, how the second one's progress
// reads, and which input is the export's own temporary video.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumaquill::exporting {

struct GifOptions {
  std::string video_path;
  std::string output_path;
  std::uint32_t fps = 0;
  std::uint32_t width = 0;
  std::optional<double> trim_start;
  std::optional<double> trim_end;
};

// "fps=15,scale=640:-1:flags=lanczos".
std::string gif_scale_filter(const GifOptions& options);

// The seek (a start above 0) and the length (whenever an end is given, less the start), as
// FFmpeg reads them.
struct GifTrim {
  std::optional<std::string> start;
  std::optional<std::string> duration;
};
GifTrim gif_trim(const GifOptions& options);

// Pass 1 writes the palette; pass 2 maps the frames onto it into the GIF.
std::vector<std::string> palette_pass_arguments(const GifOptions& options,
                                                const std::string& palette);
std::vector<std::string> gif_pass_arguments(const GifOptions& options, const std::string& palette);

// The seconds of a progress line's "time=HH:MM:SS.ss " value; nothing without one.
std::optional<float> parse_ffmpeg_progress_time(const std::string& line);

// The seconds of an input's "Duration: HH:MM:SS.ss," line; nothing without one ("N/A").
std::optional<float> parse_ffmpeg_duration(const std::string& line);

// How long the GIF of a video `duration` long lasts: its trimmed span.
float gif_length(const GifOptions& options, float duration);

// The palette pass is the first half of the GIF's progress and the GIF pass the second, at most
// 99 until the end. The palette pass says nothing until it ends, but reads the video once from
// its start: the percent once it has read `read` bytes of `size`.
float palette_progress(std::uint64_t read, std::uint64_t size);
// The percent once the GIF pass has encoded `seconds` of a GIF `length` long.
float encoding_progress(float seconds, float length);

// Whether `video_path` is the temporary video the export's MP4 stage wrote for this GIF: the
// output's stem + "_temp_gif.mp4", in the output's folder. Only that file is removed after.
bool is_temporary_gif_input(const std::string& video_path, const std::string& output_path);

// An optional number as the console line of a start shows it: "None", "Some(2.5)".
std::string debug_text(std::optional<double> value);

}  // namespace lumaquill::exporting
