/*
 * Converts rows of X server pixels to straight RGBA. The common BGRX layout takes a fast path that
 * rearranges whole words; other layouts are read byte by byte, split by their masks and, where
 * they carry alpha, divided by it. Source rows advance by the given stride, while output rows are
 * packed without padding.
 */
#include "platform/capture/pixel_format.h"

#include <bit>
#include <cstring>

namespace lumaquill::platform {
namespace {

// Assembles the value independently of the host's byte order: bytes 34 12 give 0x1234 with the
// least significant first, 0x3412 otherwise.
std::uint32_t read_pixel(const std::uint8_t* p, int bytes, bool lsb_first) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = lsb_first ? 8 * i : 8 * (bytes - 1 - i);
    v |= std::uint32_t{p[i]} << shift;
  }
  return v;
}

// The channel under `mask`, scaled to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // An empty mask would otherwise lead to a shift by 32 and a division by zero.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t v = (pixel & mask) >> shift;
  // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 255.
  if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  const std::uint32_t max = (1u << bits) - 1;
  // Narrow channels are scaled with rounding, so full stays full: of 5 bits, 31 gives 255 and 16
  // gives (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  // Rounded division: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour above its
  // alpha would exceed 255 and is capped.
  const unsigned v = (unsigned{c} * 255 + a / 2) / a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

}  // namespace

// The host must be little-endian as well, because the fast path loads and stores pixels as native
// words.
bool is_bgrx(const PixelLayout& layout) {
  return layout.bits_per_pixel == 32 && layout.lsb_first &&
         std::endian::native == std::endian::little && layout.red_mask == 0xff0000 &&
         layout.green_mask == 0x00ff00 && layout.blue_mask == 0x0000ff;
}

std::size_t zpixmap_stride(std::uint32_t width, int bits_per_pixel, int scanline_pad) {
  const std::size_t bits = std::size_t{width} * bits_per_pixel;
  const std::size_t pad = scanline_pad > 0 ? static_cast<std::size_t>(scanline_pad) : 8;
  // Rounds up to whole pad units: 3 pixels of 24 bits are 72 bits, padded to 96 with a 32-bit pad,
  // so 12 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

void zpixmap_to_rgba(const std::uint8_t* src, std::size_t src_stride, std::uint32_t width,
                     std::uint32_t height, const PixelLayout& layout, std::uint8_t* dst) {
  if (is_bgrx(layout) && !layout.premultiplied_alpha) {
    // The usual 24-bit screen: BGRX bytes. A word-wide swizzle the compiler vectorises.
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* row = src + y * src_stride;
      std::uint8_t* out = dst + std::size_t{y} * width * 4;
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, row + x * 4, 4);
        // Red and blue swap places, green stays and the fourth byte becomes opaque: 0x00112233
        // turns into 0xff332211, stored as 11 22 33 ff.
        const std::uint32_t rgba =
            ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
        std::memcpy(out + x * 4, &rgba, 4);
      }
    }
    return;
  }
  const int bytes = (layout.bits_per_pixel + 7) / 8;
  // Alpha is whatever bits of the pixel no colour mask claims, 0xff000000 for the default masks.
  // The test for 32 avoids a shift by the full width, which is undefined. If no bits remain, the
  // pixels come out opaque.
  const std::uint32_t alpha_mask =
      layout.premultiplied_alpha
          ? ~(layout.red_mask | layout.green_mask | layout.blue_mask) &
                (layout.bits_per_pixel >= 32 ? 0xffffffffu : (1u << layout.bits_per_pixel) - 1)
          : 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = src + y * src_stride;
    std::uint8_t* out = dst + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t p = read_pixel(row + std::size_t{x} * bytes, bytes, layout.lsb_first);
      std::uint8_t r = channel(p, layout.red_mask);
      std::uint8_t g = channel(p, layout.green_mask);
      std::uint8_t b = channel(p, layout.blue_mask);
      std::uint8_t a = 255;
      if (alpha_mask != 0) {
        a = channel(p, alpha_mask);
        r = unpremultiply(r, a);
        g = unpremultiply(g, a);
        b = unpremultiply(b, a);
      }
      out[x * 4 + 0] = r;
      out[x * 4 + 1] = g;
      out[x * 4 + 2] = b;
      out[x * 4 + 3] = a;
    }
  }
}

}  // namespace lumaquill::platform
