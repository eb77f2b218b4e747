/*
 * Turns GIF options into the argument lists of two FFmpeg passes, and FFmpeg's text back into
 * seconds and percentages. Both passes take their trim from gif_trim and their filter from
 * gif_scale_filter, so the palette is computed from the same frames that are later mapped onto it.
 * The functions share no state; the two progress scales meet at 50.
 */
#include "export/gif_arguments.h"

#include <algorithm>
#include <filesystem>

#include "base/decimal_text.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

namespace fs = std::filesystem;

void add_trim_start(std::vector<std::string>& args, const GifTrim& trim) {
  if (trim.start) args.insert(args.end(), {"-ss", *trim.start});
}
void add_trim_duration(std::vector<std::string>& args, const GifTrim& trim) {
  if (trim.duration) args.insert(args.end(), {"-t", *trim.duration});
}

// The folder part, made absolute and canonical as far as it exists, to compare two places.
fs::path folder_of(const std::string& path) {
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  // A bare file name has an empty parent; "." lets it compare equal to the current folder spelled
  // out in full.
  auto resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
  return ec ? folder.lexically_normal() : resolved;
}

}  // namespace

std::string gif_scale_filter(const GifOptions& options) {
  // Height -1 makes FFmpeg derive it from the width, keeping the aspect ratio.
  return "fps=" + std::to_string(options.fps) + ",scale=" + std::to_string(options.width) +
         ":-1:flags=lanczos";
}

GifTrim gif_trim(const GifOptions& options) {
  GifTrim trim;
  if (options.trim_start && *options.trim_start > 0) {
    trim.start = shortest_decimal(*options.trim_start);
  }
  if (options.trim_end) {
    // A length, not an end time: start 2.5 and end 10 give 7.5.
    trim.duration = shortest_decimal(*options.trim_end - options.trim_start.value_or(0));
  }
  return trim;
}

std::vector<std::string> palette_pass_arguments(const GifOptions& options,
                                                const std::string& palette) {
  const GifTrim trim = gif_trim(options);
  std::vector<std::string> args{"-y"};
  // Ahead of -i, -ss seeks in the input instead of decoding and dropping the frames before the
  // start.
  add_trim_start(args, trim);
  args.insert(args.end(), {"-i", platform::ffmpeg_file_argument(options.video_path)});
  add_trim_duration(args, trim);
  args.insert(args.end(), {"-vf", gif_scale_filter(options) + ",palettegen=stats_mode=diff",
                           platform::ffmpeg_file_argument(palette)});
  return args;
}

std::vector<std::string> gif_pass_arguments(const GifOptions& options, const std::string& palette) {
  const GifTrim trim = gif_trim(options);
  std::vector<std::string> args{"-y"};
  add_trim_start(args, trim);
  args.insert(args.end(), {"-i", platform::ffmpeg_file_argument(options.video_path), "-i",
                           platform::ffmpeg_file_argument(palette)});
  // After the last -i, so that it limits the output; between the two inputs it would apply to the
  // palette.
  add_trim_duration(args, trim);
  // The first chain scales the video into [x]; the second maps it onto [1:v], the palette, which
  // must therefore stay the second input.
  args.insert(args.end(),
              {"-lavfi",
               gif_scale_filter(options) +
                   " [x]; [x][1:v] paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle",
               // Named: the output may be a descriptor, whose name says nothing of its kind.
               "-f", "gif", platform::ffmpeg_file_argument(options.output_path)});
  return args;
}

namespace {

// "HH:MM:SS.ss" in seconds.
std::optional<float> clock_seconds(std::string_view value) {
  std::optional<float> parts[3];
  std::size_t count = 0, start = 0;
  for (;;) {
    const auto colon = value.find(':', start);
    // Refuses a fourth field before it is written past the array.
    if (count == 3) return std::nullopt;
    // In the last field `colon` is npos; substr cuts the huge count down to the rest of the text.
    parts[count++] = parse_decimal_f32(value.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (count != 3 || !parts[0] || !parts[1] || !parts[2]) return std::nullopt;
  // "00:01:02.50" gives 0 + 60 + 2.5 = 62.5.
  return *parts[0] * 3600 + *parts[1] * 60 + *parts[2];
}

// The text after `key` up to `end`; nothing without either.
std::optional<std::string_view> value_after(const std::string& line, std::string_view key,
                                            char end) {
  const auto at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  const auto from = at + key.size();
  const auto stop = line.find(end, from);
  if (stop == std::string::npos) return std::nullopt;
  // Points into `line`, so it must not outlive it.
  return std::string_view(line.data() + from, stop - from);
}

}  // namespace

std::optional<float> parse_ffmpeg_progress_time(const std::string& line) {
  const auto value = value_after(line, "time=", ' ');
  return value ? clock_seconds(*value) : std::nullopt;
}

std::optional<float> parse_ffmpeg_duration(const std::string& line) {
  const auto value = value_after(line, "Duration: ", ',');
  return value ? clock_seconds(*value) : std::nullopt;
}

float gif_length(const GifOptions& options, float duration) {
  if (options.trim_end) {
    return static_cast<float>(*options.trim_end - options.trim_start.value_or(0));
  }
  // A start past the end makes this negative, which encoding_progress answers with 50.
  return duration - static_cast<float>(std::max(options.trim_start.value_or(0), 0.0));
}

float palette_progress(std::uint64_t read, std::uint64_t size) {
  if (size == 0) return 0;
  // Bytes read twice can push `read` past `size`; the cap holds the result at 50. 30 of 120 bytes
  // give 12.5.
  return 50 * static_cast<float>(std::min(read, size)) / static_cast<float>(size);
}

float encoding_progress(float seconds, float length) {
  // Written negated so that a NaN length also ends here.
  if (!(length > 0)) return 50;
  // 5 of 20 seconds give 50 + 49 * 0.25 = 62.25.
  return 50 + 49 * std::clamp(seconds / length, 0.0f, 1.0f);
}

bool is_temporary_gif_input(const std::string& video_path, const std::string& output_path) {
  const fs::path video(video_path), output(output_path);
  if (video.filename() != output.stem().string() + "_temp_gif.mp4") return false;
  return folder_of(video_path) == folder_of(output_path);
}

std::string debug_text(std::optional<double> value) {
  if (!value) return "None";
  std::string number = shortest_decimal(*value);
  if (number.find('.') == std::string::npos) number += ".0";
  return "Some(" + number + ")";
}

}  // namespace lumaquill::exporting
