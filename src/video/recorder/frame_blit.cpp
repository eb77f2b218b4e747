/*
 * Works out which part of a captured frame becomes the picture and converts it to yuv420p.
 * output_rect() settles the rectangle first; blit_frame() then clips it to the output size and to
 * the bytes really present, and paints black first if anything stays uncovered.
 */
#include "video/recorder/frame_blit.h"

#include <libyuv/convert.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace lumaquill::video::recorder {
namespace {

// Clears the lowest bit: 1081 becomes 1080, and 1 becomes 0.
constexpr std::uint32_t even(std::uint32_t v) { return v & ~std::uint32_t{1}; }

// How many rows from `first` on lie whole within the frame's bytes, at most `rows`.
std::uint32_t readable_rows(const FrameBytes& frame, std::uint64_t first, std::uint64_t row_bytes,
                            std::uint32_t rows) {
  const std::uint64_t size = frame.bytes.size();
  if (rows == 0 || row_bytes == 0 || frame.row_pitch < row_bytes || first + row_bytes > size) {
    return 0;
  }
  // The last row needs no padding after it: with 44 bytes, a pitch of 16 and rows of 12, (44 - 12)
  // / 16 + 1 = 3 rows fit. The check above keeps the subtraction from wrapping.
  const std::uint64_t more = (size - first - row_bytes) / frame.row_pitch;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, more + 1));
}

}  // namespace

OutputRect output_rect(std::uint32_t frame_width, std::uint32_t frame_height,
                       const std::optional<PixelRect>& crop) {
  OutputRect out;
  if (crop) {
    out = {*crop, true};
  } else if (frame_width % 2 != 0 || frame_height % 2 != 0) {
    out = {{0, 0, frame_width, frame_height}, true};
  } else {
    return {{0, 0, frame_width, frame_height}, false};
  }
  out.rect.width = even(out.rect.width);
  out.rect.height = even(out.rect.height);
  // Sums in 64 bits: a crop near the top of the range must not wrap into "fits".
  if (std::uint64_t{out.rect.x} + out.rect.width > frame_width ||
      std::uint64_t{out.rect.y} + out.rect.height > frame_height) {
    // A crop at x = 100 that is 1900 wide ends at 2000, past a 1920 frame, so the whole frame is
    // taken.
    out.rect = {0, 0, even(frame_width), even(frame_height)};
  }
  return out;
}

void paint_black(const platform::FrameLayout& layout, std::vector<std::uint8_t>& out) {
  out.resize(layout.bytes());
  std::memset(out.data(), 16, layout.luma_bytes());
  // The V plane directly follows the U plane, so one fill covers both.
  std::memset(out.data() + layout.u_offset(), 128, 2 * layout.chroma_bytes());
}

void blit_frame(const FrameBytes& frame, const OutputRect& rect, std::uint32_t out_width,
                std::uint32_t out_height, std::vector<std::uint8_t>& out) {
  const platform::FrameLayout layout{out_width, out_height};
  out.resize(layout.bytes());
  const PixelRect r = rect.cut ? rect.rect : PixelRect{0, 0, frame.width, frame.height};
  const std::uint32_t width = std::min(r.width, out_width);
  const std::uint64_t first = std::uint64_t{r.y} * frame.row_pitch + std::uint64_t{r.x} * 4;
  const std::uint32_t rows =
      readable_rows(frame, first, std::uint64_t{width} * 4, std::min(r.height, out_height));
  // A conversion that covers every output pixel needs no black first.
  if (width < out_width || rows < out_height) paint_black(layout, out);
  // Returns after the painting, which leaves a black picture; libyuv takes strides as int, hence
  // the pitch limit.
  if (width == 0 || rows == 0 || frame.row_pitch > INT_MAX) return;
  std::uint8_t* y = out.data();
  const auto chroma_stride = static_cast<int>(layout.chroma_width());
  libyuv::ARGBToI420(frame.bytes.data() + first, static_cast<int>(frame.row_pitch), y,
                     static_cast<int>(out_width), y + layout.u_offset(), chroma_stride,
                     y + layout.v_offset(), chroma_stride, static_cast<int>(width),
                     static_cast<int>(rows));
}

}  // namespace lumaquill::video::recorder
