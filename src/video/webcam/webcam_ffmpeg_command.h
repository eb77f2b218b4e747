#pragma once

// The webcam's FFmpeg command line: RGB24 frames in through an inherited pipe, an H.264 MP4 out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaquill::video::webcam {

struct WebcamArgs {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 30;
  std::string input;  // "pipe:3"
  std::filesystem::path mp4;
  // Where the plain MP4 is written beside the fragmented one, from the same packets; none for
  // the fragmented file alone.
  std::filesystem::path plain;
};

// Always libx264, whatever the screen uses. The MP4 is fragmented and flushed at each packet
// like the screen's, so a recording cut short keeps what was written up to its last key frame
// (one every two seconds). With `plain`, FFmpeg's tee writes the same packets into a plain MP4
// too, its index written as FFmpeg ends, so that a finished track needs no copy at the stop; the
// fragmented file is the same to the byte, and a failure of the plain file alone leaves the
// track recording.
std::vector<std::string> webcam_arguments(const WebcamArgs& args);

}  // namespace lumaquill::video::webcam
