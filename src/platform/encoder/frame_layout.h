#pragma once

#include <cstddef>
#include <cstdint>

namespace lumaquill::platform {

// Where the planes of a paced frame lie: planar YUV 4:2:0 as FFmpeg's yuv420p, the luma plane
// (width × height) and then the U and V planes (half the width and height, rounded up), each
// with no bytes between its rows. 1.5 bytes a pixel instead of BGRA's 4, and the format the
// encoder wants, so FFmpeg converts nothing.
struct FrameLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::uint32_t chroma_width() const { return (width + 1) / 2; }
  std::uint32_t chroma_height() const { return (height + 1) / 2; }
  std::size_t luma_bytes() const { return std::size_t{width} * height; }
  std::size_t chroma_bytes() const { return std::size_t{chroma_width()} * chroma_height(); }
  std::size_t u_offset() const { return luma_bytes(); }
  std::size_t v_offset() const { return luma_bytes() + chroma_bytes(); }
  std::size_t bytes() const { return luma_bytes() + 2 * chroma_bytes(); }
};

}  // namespace lumaquill::platform
