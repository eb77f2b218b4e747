#include "editor/probe_parse.h"

#include <array>
#include <vector>

#include "base/decimal_text.h"

namespace lumaquill::editor {
namespace {

constexpr std::string_view kDurationKey = "Duration: ";
// The fallback token when no comma follows the key: the width of "HH:MM:SS.ss".
constexpr std::size_t kDurationWidth = 11;

// The lines of `text` cut at LF, each without one trailing CR.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Where the input's own duration starts: just after a "Duration: " that opens a line (after
// its indent). Metadata is printed as "key : value", so a value holding the key never opens one.
std::optional<std::size_t> duration_start(std::string_view text) {
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    std::size_t at = line_start;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (text.substr(at).starts_with(kDurationKey)) return at + kDurationKey.size();
    const auto next = text.find('\n', line_start);
    if (next == std::string_view::npos) break;
    line_start = next + 1;
  }
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view s, std::size_t from) {
  std::size_t n = 0;
  while (from + n < s.size() && is_digit(s[from + n])) ++n;
  return n;
}

std::uint32_t number_of(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// The leftmost match of (\d{2,5})x(\d{2,5}) in `line`, as a regular-expression search finds it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> first_size_match(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Digits never match "x", so the first group can only end where the run of digits does.
    const std::size_t run = digit_run(line, i);
    if (run < 2 || run > 5 || i + run >= line.size() || line[i + run] != 'x') continue;
    const std::size_t second = i + run + 1;
    const std::size_t run2 = std::min<std::size_t>(digit_run(line, second), 5);
    if (run2 < 2) continue;
    return std::pair(number_of(line.substr(i, run)), number_of(line.substr(second, run2)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_ffmpeg_duration(std::string_view text) {
  const auto start = duration_start(text);
  if (!start) return std::nullopt;
  const std::string_view rest = text.substr(*start);
  const auto comma = rest.find(',');
  // A text cut short inside the fallback width gives what is left.
  const std::string_view token = trim(
      comma != std::string_view::npos ? rest.substr(0, comma) : rest.substr(0, kDurationWidth));
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  std::string_view left = token;
  for (;;) {
    const auto colon = left.find(':');
    if (count == parts.size()) return std::nullopt;
    parts[count++] = left.substr(0, colon);
    if (colon == std::string_view::npos) break;
    left.remove_prefix(colon + 1);
  }
  if (count != 3) return std::nullopt;
  const auto h = parse_decimal(parts[0]);
  const auto m = parse_decimal(parts[1]);
  const auto s = parse_decimal(parts[2]);
  if (!h || !m || !s) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_video_resolution(
    std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    if (line.find("Video:") == std::string_view::npos) continue;
    const auto size = first_size_match(line);
    if (size && size->first >= 100 && size->second >= 100) return size;
  }
  return std::nullopt;
}

std::optional<double> parse_video_fps(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    if (line.find("Video:") == std::string_view::npos) continue;
    const auto fps = line.find(" fps");
    if (fps == std::string_view::npos) continue;
    const std::string_view before = line.substr(0, fps);
    const auto cut = before.find_last_of(" ,");
    const std::string_view piece = cut == std::string_view::npos ? before : before.substr(cut + 1);
    return parse_decimal(trim(piece));
  }
  return std::nullopt;
}

bool has_video_stream(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    // A stream's own line, not an echoed file name or metadata value that mentions one.
    if (trim(line).starts_with("Stream #") && line.find(": Video: ") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

VideoInfo video_info_from(std::string_view text) {
  VideoInfo info;
  if (const auto duration = parse_ffmpeg_duration(text)) info.duration = *duration;
  if (const auto size = parse_video_resolution(text)) {
    info.width = size->first;
    info.height = size->second;
  }
  if (const auto fps = parse_video_fps(text)) info.fps = *fps;
  return info;
}

}  // namespace lumaquill::editor
