#pragma once

// The video pipe's stream: the paced yuv420p frames, each with its time, framed as Matroska (a
// raw stream carries no times, so FFmpeg would give each frame the next slot whatever it stood
// for). A frame's bytes follow its few bytes of framing as they are, so the pipe still takes
// them by reference; a library muxer would copy each frame through its own buffer.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumaquill::video::recorder {

// The stream's start: one video track of `width` × `height` I420 frames, one every 1 / fps.
std::string timed_stream_header(std::uint32_t width, std::uint32_t height, std::uint64_t fps);

// What goes before the `frame_bytes` bytes of the frame for `tick` (tick / fps seconds in).
std::string timed_frame_head(std::uint64_t tick, std::uint64_t fps, std::size_t frame_bytes);

}  // namespace lumaquill::video::recorder
