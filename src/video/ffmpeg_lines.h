#pragma once

// FFmpeg's output lines as the recorder and the plain-MP4 copy read them.

#include <string>

namespace lumaquill::video {

// One line of FFmpeg's output without its line end.
std::string without_terminator(std::string line);
// "[error] text" → "text"; lines without a level tag stay as they are.
std::string untagged(const std::string& line);

}  // namespace lumaquill::video
