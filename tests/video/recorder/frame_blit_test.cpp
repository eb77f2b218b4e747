#include "video/recorder/frame_blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaquill::video::recorder {
namespace {

TEST(FrameBlitTest, OutputRectangles) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::optional<PixelRect> crop;
    OutputRect expected;
  };
  const std::vector<Case> cases{
      {"even frame, taken whole", 1920, 1080, std::nullopt, {{0, 0, 1920, 1080}, false}},
      {"odd width loses its last column", 1365, 768, std::nullopt, {{0, 0, 1364, 768}, true}},
      {"odd window", 801, 601, std::nullopt, {{0, 0, 800, 600}, true}},
      {"area crop", 1920, 1080, PixelRect{100, 50, 640, 480}, {{100, 50, 640, 480}, true}},
      {"odd crop made even", 1920, 1080, PixelRect{1, 1, 641, 481}, {{1, 1, 640, 480}, true}},
      {"crop past the right edge: whole frame",
       1920,
       1080,
       PixelRect{1800, 0, 640, 480},
       {{0, 0, 1920, 1080}, true}},
      {"crop whose end would wrap in 32 bits",
       1920,
       1080,
       PixelRect{0xFFFFFFF0u, 0, 64, 64},
       {{0, 0, 1920, 1080}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(output_rect(c.width, c.height, c.crop), c.expected);
  }
}

// A frame whose every byte tells its row and column, with padding after each row.
struct Fixture {
  std::uint32_t width, height;
  std::size_t pitch;
  std::vector<std::uint8_t> bytes;
  Fixture(std::uint32_t w, std::uint32_t h, std::size_t padding)
      : width(w), height(h), pitch(std::size_t{w} * 4 + padding), bytes(pitch * h, 0xEE) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::size_t b = 0; b < std::size_t{w} * 4; ++b) {
        bytes[y * pitch + b] = static_cast<std::uint8_t>(y * 16 + b / 4);
      }
    }
  }
  FrameBytes view() const { return {bytes, pitch, width, height}; }
  std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
    return static_cast<std::uint8_t>(y * 16 + x);
  }
};

// The picture as text, one pixel a number (its first byte), rows split by "|".
std::string picture(const std::vector<std::uint8_t>& out, std::uint32_t w, std::uint32_t h) {
  std::string text;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t{y} * w + x) * 4;
      const bool same = out[i] == out[i + 1] && out[i] == out[i + 2] && out[i] == out[i + 3];
      text += (same ? std::to_string(out[i]) : "?") + (x + 1 < w ? " " : "");
    }
    if (y + 1 < h) text += "|";
  }
  return text;
}

TEST(FrameBlitTest, CopiesTheRectangleToTheTopLeftAndZeroesTheRest) {
  const Fixture frame(5, 3, 8);  // 8 bytes of padding after each row
  struct Case {
    const char* what;
    OutputRect rect;
    std::uint32_t out_width, out_height;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"odd frame cut to even", output_rect(5, 3, std::nullopt), 4, 2, "0 1 2 3|16 17 18 19"},
      {"crop", {{1, 1, 2, 2}, true}, 2, 2, "17 18|33 34"},
      {"larger frame than the recording: its top-left", {{0, 0, 5, 3}, false}, 2, 2, "0 1|16 17"},
      {"smaller frame than the recording: zeros around it",
       {{0, 0, 5, 3}, false},
       6,
       4,
       "0 1 2 3 4 0|16 17 18 19 20 0|32 33 34 35 36 0|0 0 0 0 0 0"},
      {"cut smaller than the recording", {{2, 1, 2, 2}, true}, 4, 3, "18 19 0 0|34 35 0 0|0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out(7, 0x55);  // a reused buffer holds old bytes
    blit_frame(frame.view(), c.rect, c.out_width, c.out_height, out);
    ASSERT_EQ(out.size(), std::size_t{c.out_width} * c.out_height * 4);
    EXPECT_EQ(picture(out, c.out_width, c.out_height), c.expected);
  }
}

TEST(FrameBlitTest, RowsPastTheReadableBytesStayZeroEvenInAReusedBuffer) {
  Fixture frame(4, 4, 0);
  frame.bytes.resize(frame.pitch * 3 - 1);  // the last two rows cannot be read whole
  std::vector<std::uint8_t> out(4 * 4 * 4, 0x55);
  blit_frame(frame.view(), {{0, 0, 4, 4}, true}, 4, 4, out);
  EXPECT_EQ(picture(out, 4, 4), "0 1 2 3|16 17 18 19|0 0 0 0|0 0 0 0");
}

}  // namespace
}  // namespace lumaquill::video::recorder
