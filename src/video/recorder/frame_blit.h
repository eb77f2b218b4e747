#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/encoder/frame_layout.h"

namespace lumaquill::video::recorder {

// A rectangle in physical pixels, relative to the captured frame's top-left corner.
struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The part of a frame that becomes the recording's picture, and whether rows must be cut out of
// it (false only when the whole frame is taken as it is).
struct OutputRect {
  PixelRect rect;
  bool cut = false;
  bool operator==(const OutputRect&) const = default;
};

// The area crop when there is one, else the whole frame; cut-out rectangles get even sizes
// (encoders need them), and a crop that no longer fits the frame falls back to the whole frame.
OutputRect output_rect(std::uint32_t frame_width, std::uint32_t frame_height,
                       const std::optional<PixelRect>& crop);

// One captured frame as it lies in memory: rows of `row_pitch` bytes, 8-bit BGRA.
struct FrameBytes {
  std::span<const std::uint8_t> bytes;
  std::size_t row_pitch = 0;
  std::uint32_t width = 0, height = 0;
};

// Converts `rect` of the frame to the top-left of an `out_width` × `out_height` yuv420p picture
// in `out` (resized to fit, its storage reused), clipped to that size; every pixel the rectangle
// does not cover is black. A row whose source would reach past the frame's bytes is black too.
// The colours are those FFmpeg's own conversion gives for x11grab's frames into libx264:
// BT.601, limited range (luma 16-235), each chroma sample the mean of its 2 × 2 pixels. Sizes
// are computed in 64 bits, so no product wraps.
void blit_frame(const FrameBytes& frame, const OutputRect& rect, std::uint32_t out_width,
                std::uint32_t out_height, std::vector<std::uint8_t>& out);

// Black in the layout's format: luma 16, chroma 128.
void paint_black(const platform::FrameLayout& layout, std::vector<std::uint8_t>& out);

}  // namespace lumaquill::video::recorder
