#include "video/recorder/frame_blit.h"

#include <algorithm>
#include <cstring>

namespace lumaquill::video::recorder {
namespace {

constexpr std::uint32_t even(std::uint32_t v) { return v & ~std::uint32_t{1}; }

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
    out.rect = {0, 0, even(frame_width), even(frame_height)};
  }
  return out;
}

void blit_frame(const FrameBytes& frame, const OutputRect& rect, std::uint32_t out_width,
                std::uint32_t out_height, std::vector<std::uint8_t>& out) {
  const std::size_t out_row = std::size_t{out_width} * 4;
  out.resize(out_row * out_height);
  const PixelRect r = rect.cut ? rect.rect : PixelRect{0, 0, frame.width, frame.height};
  const std::uint32_t rows = std::min(r.height, out_height);
  const std::size_t row_bytes = std::size_t{std::min(r.width, out_width)} * 4;
  // A copy that covers every output byte needs no zero fill first (skipped rows are zeroed below).
  if (r.width < out_width || r.height < out_height) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
  }
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint8_t* to = out.data() + i * out_row;
    const std::uint64_t from = (std::uint64_t{r.y} + i) * frame.row_pitch + std::uint64_t{r.x} * 4;
    if (from + row_bytes > frame.bytes.size()) {
      std::memset(to, 0, out_row);
      continue;
    }
    std::memcpy(to, frame.bytes.data() + from, row_bytes);
  }
}

}  // namespace lumaquill::video::recorder
