/*
 * Checks how raw pixel rows from an X server become RGBA bytes. One table converts a single pixel
 * per layout, covering depth, byte order, colour masks and alpha; the second test covers what one
 * pixel cannot show, the unused bytes at the end of each row.
 */
#include "platform/capture/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumaquill::platform {
namespace {

TEST(ZpixmapTest, ConvertsEachServerLayoutToStraightRgba) {
  const struct {
    const char* what;
    // An empty layout takes the defaults, which the first row shows to be blue first with a fourth
    // byte that is ignored. In the premultiplied row, red 0x40 under alpha 0x80 gives 64 * 255 /
    // 128 = 127.5, expected rounded up to 0x80.
    PixelLayout layout;
    std::vector<std::uint8_t> pixel;  // one pixel as the server sends it
    std::vector<std::uint8_t> rgba;
  } cases[] = {
      {"24-bit screen, BGRX", {}, {0x30, 0x20, 0x10, 0x00}, {0x10, 0x20, 0x30, 255}},
      {"the pad byte is not alpha", {}, {0x30, 0x20, 0x10, 0x7f}, {0x10, 0x20, 0x30, 255}},
      {"ARGB window, premultiplied",
       {32, true, 0xff0000, 0xff00, 0xff, true},
       {0x00, 0x20, 0x40, 0x80},
       {0x80, 0x40, 0x00, 0x80}},
      {"ARGB, fully transparent",
       {32, true, 0xff0000, 0xff00, 0xff, true},
       {9, 9, 9, 0},
       {0, 0, 0, 0}},
      {"16-bit 565", {16, true, 0xf800, 0x07e0, 0x001f, false}, {0x1f, 0xf8}, {255, 0, 255, 255}},
      {"32-bit most significant byte first",
       {32, false, 0xff0000, 0xff00, 0xff, false},
       {0x00, 0x10, 0x20, 0x30},
       {0x10, 0x20, 0x30, 255}},
      {"RGB masks the other way round",
       {32, true, 0x0000ff, 0x00ff00, 0xff0000, false},
       {0x30, 0x20, 0x10, 0x00},
       {0x30, 0x20, 0x10, 255}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(4);
    zpixmap_to_rgba(c.pixel.data(), c.pixel.size(), 1, 1, c.layout, out.data());
    EXPECT_EQ(out, c.rgba) << c.what;
  }
}

TEST(ZpixmapTest, HonoursRowPadding) {
  // Three 16-bit pixels per row padded to 32 bits: 8 bytes a row, the last two unused.
  EXPECT_EQ(zpixmap_stride(3, 16, 32), 8u);
  EXPECT_EQ(zpixmap_stride(3, 32, 32), 12u);
  const PixelLayout rgb565{16, true, 0xf800, 0x07e0, 0x001f, false};
  // Low byte first, so 0x00 0xf8 is 0xf800, pure red. The 0xaa filler would surface as a wrong
  // fourth pixel if the stride were ignored.
  const std::vector<std::uint8_t> rows = {0x00, 0xf8, 0xe0, 0x07, 0x1f, 0x00, 0xaa, 0xaa,
                                          0xff, 0xff, 0x00, 0x00, 0x00, 0xf8, 0xaa, 0xaa};
  std::vector<std::uint8_t> out(3 * 2 * 4);
  zpixmap_to_rgba(rows.data(), 8, 3, 2, rgb565, out.data());
  const std::vector<std::uint8_t> want = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0, 255, 255,
                                          255, 255, 255, 255, 0, 0,   0, 255, 255, 0, 0,   255};
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace lumaquill::platform
