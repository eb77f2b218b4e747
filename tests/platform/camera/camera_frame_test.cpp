/*
 * Converts small hand-written frames of each pixel format to RGB24 and compares the bytes, or
 * expects an error with a message where the data does not fit the format. A table covers the
 * colour arithmetic, the chroma layout and the size rules; two further tests cover a full-size
 * frame and a JPEG made on the spot with the project's own encoder.
 */
#include "platform/camera/camera_frame.h"

#include <gtest/gtest.h>

#include "platform/image/jpeg_codec.h"

namespace lumaquill::platform::camera {
namespace {

using enum PixelFormat;
using Bytes = std::vector<std::uint8_t>;

// One frame and the bytes it must turn into.
struct ConversionCase {
  const char* name;
  CameraFrame frame;
  std::optional<Bytes> rgb;  // none where the conversion fails
};

// Luma runs from 16 to 235. With both chroma values at 128 the grey is (luma − 16) × 255 / 219,
// rounded: 126 gives 128 and 82 gives 77. Results are clamped to 0–255: with luma and chroma all
// 0, red and blue fall below zero while the low chroma lifts green to 135.
TEST(CameraFrameTest, ConversionVectors) {
  // YUYV packs two pixels as Y U Y V. NV12 has all the luma first, then one U V pair per 2×2
  // block, width × height × 3 / 2 bytes in all. Both odd-sized frames carry exactly the 9 bytes
  // that formula gives, so it is the odd side itself that is refused. The five-byte RAWBGR row
  // shows that its output is as long as its input, not as the frame's size.
  const std::vector<ConversionCase> cases = {
      {"YUYV black and white", {2, 1, Yuyv, {16, 128, 235, 128}}, Bytes{0, 0, 0, 255, 255, 255}},
      {"YUYV red over the top", {2, 1, Yuyv, {82, 90, 82, 240}}, Bytes{255, 1, 0, 255, 1, 0}},
      {"YUYV blue", {2, 1, Yuyv, {41, 240, 41, 110}}, Bytes{0, 0, 255, 0, 0, 255}},
      {"YUYV below black", {2, 1, Yuyv, {0, 0, 0, 0}}, Bytes{0, 135, 0, 0, 135, 0}},
      {"YUYV mid grey", {2, 1, Yuyv, {126, 128, 126, 128}}, Bytes{128, 128, 128, 128, 128, 128}},
      {"YUYV not whole pairs", {2, 1, Yuyv, {16, 128, 235, 128, 16}}, std::nullopt},
      {"YUYV shorter than its size", {4, 1, Yuyv, {16, 128, 235, 128}}, std::nullopt},
      // 2x2 luma, one chroma pair shared by the block.
      {"NV12 one block",
       {2, 2, Nv12, {16, 235, 126, 82, 128, 128}},
       Bytes{0, 0, 0, 255, 255, 255, 128, 128, 128, 77, 77, 77}},
      {"NV12 two blocks each with its own pair",
       {4, 2, Nv12, {16, 16, 41, 41, 16, 16, 41, 41, 128, 128, 240, 110}},
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255}},
      {"NV12 two block rows each with its own pair",
       {2, 4, Nv12, {16, 16, 16, 16, 41, 41, 41, 41, 128, 128, 240, 110}},
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}},
      {"NV12 odd width", {3, 2, Nv12, Bytes(9, 128)}, std::nullopt},
      {"NV12 odd height", {2, 3, Nv12, Bytes(9, 128)}, std::nullopt},
      {"NV12 wrong byte count", {2, 2, Nv12, Bytes(7, 128)}, std::nullopt},
      {"GRAY", {2, 1, Gray, {7, 200}}, Bytes{7, 7, 7, 200, 200, 200}},
      {"RAWRGB copied", {1, 1, RawRgb, {1, 2, 3}}, Bytes{1, 2, 3}},
      {"RAWRGB short", {2, 1, RawRgb, {1, 2, 3}}, std::nullopt},
      {"RAWBGR swapped", {2, 1, RawBgr, {1, 2, 3, 4, 5, 6}}, Bytes{3, 2, 1, 6, 5, 4}},
      {"RAWBGR partial group zeroed", {1, 1, RawBgr, {1, 2, 3, 4, 5}}, Bytes{3, 2, 1, 0, 0}},
      {"MJPEG that is no JPEG", {1, 1, Mjpeg, {0xff, 0xd8, 0xff, 0x00}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = frame_to_rgb24(c.frame);
    if (c.rgb) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.rgb);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_FALSE(got.error().empty());
    }
  }
}

TEST(CameraFrameTest, FullSizeYuyvFrame) {
  // 1,843,200 bytes at two per pixel go in, and three per pixel come out.
  CameraFrame frame{1280, 720, Yuyv, Bytes(1280 * 720 * 2, 128)};
  const auto rgb = frame_to_rgb24(frame);
  ASSERT_TRUE(rgb.has_value());
  EXPECT_EQ(rgb->size(), 2'764'800u);
}

// MJPEG decodes at the picture's own size; one smaller than the frame says fails.
TEST(CameraFrameTest, MjpegDecodesAtItsOwnSize) {
  // Alpha stays 0, since a JPEG has no alpha channel to carry it.
  Image picture{16, 8, Bytes(16 * 8 * 4, 0)};
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    picture.rgba[i] = 200;
    picture.rgba[i + 1] = 40;
    picture.rgba[i + 2] = 90;
  }
  const auto jpeg = encode_jpeg(picture, 95);
  ASSERT_TRUE(jpeg.has_value());
  const auto rgb = frame_to_rgb24({16, 8, Mjpeg, *jpeg});
  ASSERT_TRUE(rgb.has_value()) << rgb.error();
  ASSERT_EQ(rgb->size(), 16u * 8 * 3);
  // JPEG loses a little even on a flat colour, so the values are compared within 4.
  EXPECT_NEAR((*rgb)[0], 200, 4);
  EXPECT_NEAR((*rgb)[1], 40, 4);
  EXPECT_NEAR((*rgb)[2], 90, 4);
  EXPECT_FALSE(frame_to_rgb24({32, 8, Mjpeg, *jpeg}).has_value());
}

}  // namespace
}  // namespace lumaquill::platform::camera
