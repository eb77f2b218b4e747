#include <gtest/gtest.h>

#include <random>

#include "base/usable_cpus.h"
#include "platform/image/image_decoder.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"
#include "scoped_affinity.h"

namespace lumaquill::platform {
namespace {

Image pattern(std::uint32_t w, std::uint32_t h, bool with_alpha) {
  Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t{y} * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = with_alpha ? static_cast<std::uint8_t>(x + y) : 255;
    }
  }
  return image;
}

std::vector<std::uint8_t> bytes_of(BytesResult r) {
  if (!r) ADD_FAILURE() << r.error();
  auto* b = (r ? &*r : nullptr);
  return b ? *b : std::vector<std::uint8_t>{};
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// How many IDAT chunks the PNG holds: the zlib header's, one for each band and the checksum's.
std::size_t idat_chunks(const std::vector<std::uint8_t>& png) {
  std::size_t count = 0;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(&png[at])) {
    if (std::equal(&png[at + 4], &png[at + 8], "IDAT")) ++count;
  }
  return count;
}

TEST(PngCodecTest, RoundTripsRgbaExactlyAsEightBitTruecolourWithAlpha) {
  const Image image = pattern(97, 31, true);
  const auto png = bytes_of(encode_png(image, 1 << 16));
  ASSERT_GT(png.size(), 33u);
  // IHDR: width, height, bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(be32(&png[16]), 97u);
  EXPECT_EQ(be32(&png[20]), 31u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 6);
  auto decoded = decode_image(png);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ((*decoded), image);
}

TEST(PngCodecTest, LargePicturesCompressedInBandsDecodeToTheSamePixels) {
  // Tall enough to be cut into bands on several CPUs, as many as asked for whatever this machine
  // has; the seams between bands are where an encoder of joined streams goes wrong.
  const struct {
    std::uint32_t w, h;
    unsigned cpus;
    std::size_t bands;
  } cases[] = {{1920, 1080, 16, 8}, {1, 2000, 16, 15}, {333, 1031, 3, 3}, {64, 4000, 64, 16}};
  for (const auto& c : cases) {
    const Image image = pattern(c.w, c.h, true);
    const auto png = bytes_of(encode_png(image, 2 << 20, c.cpus));
    EXPECT_EQ(idat_chunks(png), c.bands + 2) << c.w << "x" << c.h;
    auto decoded = decode_image(png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_TRUE((*decoded) == image) << c.w << "x" << c.h;
  }
}

// By default a picture is cut into as many bands as the CPUs the process may run on (its
// affinity), not the machine's: more would only wait for each other.
TEST(PngCodecTest, BandsFollowTheUsableCpus) {
  const Image image = pattern(256, 2048, false);
  for (const std::size_t cpus : {1, 2}) {
    testing::ScopedAffinity pinned(cpus);
    if (!pinned.pinned() || usable_cpus() < cpus) GTEST_SKIP() << "fewer than " << cpus << " CPUs";
    EXPECT_EQ(idat_chunks(bytes_of(encode_png(image))), cpus + 2) << cpus << " CPUs";
  }
}

TEST(JpegCodecTest, EncodesAtTheAskedQualityAndDropsAlpha) {
  // Fully transparent red must come out red: the alpha is dropped, not multiplied in.
  Image image{64, 48, {}};
  for (int i = 0; i < 64 * 48; ++i) image.rgba.insert(image.rgba.end(), {220, 30, 40, 0});
  const auto jpeg = bytes_of(encode_jpeg(image, 75, 30'720));
  ASSERT_TRUE(looks_like_jpeg(jpeg));
  // The first luminance quantiser of libjpeg's table at quality 75 is 16 × 50% = 8.
  bool found = false;
  for (std::size_t i = 0; i + 5 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xdb) {
      EXPECT_EQ(jpeg[i + 5], 8) << "DQT of another quality";
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found);
  auto decoded = decode_image(jpeg);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  const Image& back = (*decoded);
  ASSERT_EQ(back.width, 64u);
  ASSERT_EQ(back.height, 48u);
  const std::uint8_t* centre = &back.rgba[(24 * 64 + 32) * 4];
  EXPECT_NEAR(centre[0], 220, 4);
  EXPECT_NEAR(centre[1], 30, 4);
  EXPECT_NEAR(centre[2], 40, 4);
  EXPECT_EQ(centre[3], 255);
}

TEST(ImageDecoderTest, RefusesWhatIsNotAWholePicture) {
  const auto png = bytes_of(encode_png(pattern(16, 16, false)));
  const auto jpeg = bytes_of(encode_jpeg(pattern(16, 16, false), 75));
  std::mt19937 random(7);
  std::vector<std::uint8_t> noise(4096);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"no bytes", {}, "no bytes"},
      {"random bytes", noise, "neither PNG nor JPEG"},
      {"truncated PNG", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, "PNG"},
      {"PNG signature then noise",
       [&] {
         std::vector<std::uint8_t> v(png.begin(), png.begin() + 8);
         v.insert(v.end(), noise.begin(), noise.end());
         return v;
       }(),
       "PNG"},
      {"truncated JPEG", {jpeg.begin(), jpeg.begin() + 20}, "JPEG"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_image(c.bytes);
    ASSERT_TRUE(!decoded) << c.what;
    EXPECT_NE(decoded.error().find(c.says), std::string::npos) << c.what << ": " << decoded.error();
  }
}

TEST(ImageDecoderTest, ReadsTheSizeFromTheHeaderAlone) {
  const auto png = bytes_of(encode_png(pattern(97, 31, true)));
  auto jpeg = bytes_of(encode_jpeg(pattern(40, 24, false), 75));
  EXPECT_EQ(*(read_image_size(png)), (ImageSize{97, 31}));
  EXPECT_EQ(*(read_image_size(jpeg)), (ImageSize{40, 24}));
  // Only the header is read: the pixels may be missing.
  const std::vector<std::uint8_t> png_header(png.begin(), png.begin() + 33);
  EXPECT_EQ(*(read_image_size(png_header)), (ImageSize{97, 31}));
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {  // the frame header: height, then width
      jpeg[i + 5] = 0x9c, jpeg[i + 6] = 0x40, jpeg[i + 7] = 0xc3, jpeg[i + 8] = 0x50;
      break;
    }
  }
  EXPECT_EQ(*(read_image_size(jpeg)), (ImageSize{50000, 40000}));

  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_NE((read_image_size(junk)).error().find("neither PNG nor JPEG"), std::string::npos);
  const std::vector<std::uint8_t> cut(png.begin(), png.begin() + 20);
  EXPECT_NE((read_image_size(cut)).error().find("PNG"), std::string::npos);
  const std::vector<std::uint8_t> cut_jpeg(jpeg.begin(), jpeg.begin() + 20);
  EXPECT_NE((read_image_size(cut_jpeg)).error().find("JPEG"), std::string::npos);
}

TEST(ImageEncodersTest, RefuseEmptyPictures) {
  const Image empty{0, 10, {}};
  EXPECT_TRUE(!(encode_png(empty)));
  EXPECT_TRUE(!(encode_jpeg(empty, 75)));
  const Image short_buffer{4, 4, std::vector<std::uint8_t>(10)};
  EXPECT_TRUE(!(encode_png(short_buffer)));
}

}  // namespace
}  // namespace lumaquill::platform
