#pragma once

#include <cstddef>
#include <cstdint>

namespace lumaquill::platform {

// How an X server lays out the pixels of a ZPixmap image.
struct PixelLayout {
  int bits_per_pixel = 32;
  bool lsb_first = true;  // the image byte order
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
  // Depth-32 (ARGB) drawables keep premultiplied alpha in the top byte.
  bool premultiplied_alpha = false;
};

// 32-bit pixels whose bytes in memory are blue, green, red and a fourth (unused or alpha).
bool is_bgrx(const PixelLayout& layout);

// Bytes per row of a ZPixmap image whose rows are padded to `scanline_pad` bits.
std::size_t zpixmap_stride(std::uint32_t width, int bits_per_pixel, int scanline_pad);

// Converts `height` rows of `width` pixels to straight 8-bit RGBA (opaque unless the layout has
// alpha). `dst` holds width × height × 4 bytes.
void zpixmap_to_rgba(const std::uint8_t* src, std::size_t src_stride, std::uint32_t width,
                     std::uint32_t height, const PixelLayout& layout, std::uint8_t* dst);

}  // namespace lumaquill::platform
