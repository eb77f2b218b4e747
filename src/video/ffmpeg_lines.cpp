#include "video/ffmpeg_lines.h"

namespace lumaquill::video {

std::string without_terminator(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string untagged(const std::string& line) {
  if (line.starts_with('[')) {
    if (const auto end = line.find("] "); end != std::string::npos && end < 12) {
      return line.substr(end + 2);
    }
  }
  return line;
}

}  // namespace lumaquill::video
