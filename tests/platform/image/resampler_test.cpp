/*
 * Resizes images to a width of 300 with resize_to_width and compares the result with a slow
 * reference that is simple enough to check by eye. Seeded noise goes through both, and the outputs
 * may differ by one level per byte, which leaves room for rounding. The other tests need no
 * reference: they fix the output height, colour at a transparent edge, and the refusal of unusable
 * input. Images are rows of four-byte pixels with straight alpha, so both resizers have to weight
 * colour by alpha themselves.
 */
#include "platform/image/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace lumaquill::platform {
namespace {

// A plain reference: every output pixel as a direct two-dimensional weighted sum, in doubles,
// of premultiplied source pixels under the Lanczos3 kernel stretched by the scale when
// shrinking, sampled at pixel centres.
double lanczos3(double x) {
  if (std::abs(x) >= 3) return 0;
  // The formula below would be 0/0 here, and the resulting NaN would spread through the whole sum.
  if (x == 0) return 1;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The height is floored, with the product taken in 64 bits before the division: 640x90 at width
// 300 gives 27000 / 640 = 42. The source width must not be zero. Each output pixel visits the
// whole source, so keep the test images small.
Image reference_resize(const Image& src, std::uint32_t W) {
  const std::uint32_t H = static_cast<std::uint32_t>(std::uint64_t{W} * src.height / src.width);
  Image out{W, H, std::vector<std::uint8_t>(std::size_t{W} * H * 4)};
  const double sx = double(src.width) / W, sy = double(src.height) / H;
  // Enlarging leaves the kernel at its own radius of 3 source pixels; shrinking 640 to 300 widens
  // it to 3 * 2.13 = 6.4, so that no source pixel is skipped.
  const double fx = std::max(sx, 1.0), fy = std::max(sy, 1.0);
  for (std::uint32_t oy = 0; oy < H; ++oy) {
    for (std::uint32_t ox = 0; ox < W; ++ox) {
      const double cx = (ox + 0.5) * sx, cy = (oy + 0.5) * sy;
      double acc[4] = {0, 0, 0, 0}, total = 0;
      for (std::uint32_t y = 0; y < src.height; ++y) {
        const double wy = lanczos3((y + 0.5 - cy) / fy);
        if (wy == 0) continue;
        for (std::uint32_t x = 0; x < src.width; ++x) {
          const double w = wy * lanczos3((x + 0.5 - cx) / fx);
          if (w == 0) continue;
          const std::uint8_t* p = &src.rgba[(std::size_t{y} * src.width + x) * 4];
          const double a = p[3];
          for (int c = 0; c < 3; ++c) acc[c] += w * p[c] * a / 255.0;
          acc[3] += w * a;
          total += w;
        }
      }
      std::uint8_t* o = &out.rgba[(std::size_t{oy} * W + ox) * 4];
      // Dividing by the summed weights keeps flat areas flat near the borders, where part of the
      // kernel falls outside the picture. The kernel also has negative lobes, so results can
      // overshoot and need the clamp.
      const double a = acc[3] / total;
      o[3] = static_cast<std::uint8_t>(std::clamp(std::lround(a), 0L, 255L));
      for (int c = 0; c < 3; ++c) {
        // Undoes the premultiplication with the unrounded alpha: colour 200 at alpha 51 was summed
        // as 40, and 40 * 255 / 51 is 200 again. A pixel whose alpha rounds to 0 gets black, which
        // avoids dividing by almost nothing.
        const double v = o[3] == 0 ? 0 : (acc[c] / total) * 255.0 / a;
        o[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return out;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Without alpha,
// each fourth byte is 255 and draws no random number.
Image noisy(std::uint32_t w, std::uint32_t h, bool alpha, unsigned seed) {
  std::mt19937 random(seed);
  Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    image.rgba[i] = (i % 4 == 3 && !alpha) ? 255 : static_cast<std::uint8_t>(random());
  }
  return image;
}

TEST(ResizeToWidthTest, MatchesTheReferenceWithinOneLevel) {
  const struct {
    const char* what;
    Image source;
  } cases[] = {
      {"shrinking by 2.13 (a monitor's preview)", noisy(640, 90, false, 1)},
      {"enlarging a small window", noisy(200, 100, false, 2)},
      {"odd sizes", noisy(97, 61, false, 3)},
      {"translucent pixels", noisy(450, 40, true, 4)},
  };
  for (const auto& c : cases) {
    auto got = resize_to_width(c.source, 300);
    ASSERT_TRUE(got.has_value()) << c.what;
    const Image& image = (*got);
    const Image want = reference_resize(c.source, 300);
    ASSERT_EQ(image.width, want.width) << c.what;
    ASSERT_EQ(image.height, want.height) << c.what;
    int worst = 0;
    // Setting the two low bits of the index reaches the alpha byte of the same pixel: byte 5 looks
    // at byte 7.
    for (std::size_t i = 0; i < want.rgba.size(); ++i) {
      // A nearly transparent pixel's colour is a ratio of two tiny numbers; judge it by alpha.
      if (want.rgba[i | 3] < 8 && i % 4 != 3) continue;
      worst = std::max(worst, std::abs(int(image.rgba[i]) - int(want.rgba[i])));
    }
    EXPECT_LE(worst, 1) << c.what;
  }
}

TEST(ResizeToWidthTest, HeightIsTheFlooredProportion) {
  const struct {
    std::uint32_t w, h, expected;
  } cases[] = {{1920, 1080, 168}, {200, 100, 150}, {3840, 2160, 168},
               {300, 301, 301},   {3000, 5, 0},    {301, 1, 0}};
  for (const auto& c : cases) {
    auto got = resize_to_width(
        Image{c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h * 4)}, 300);
    ASSERT_TRUE(got.has_value()) << c.w << "x" << c.h;
    EXPECT_EQ((*got).width, 300u);
    EXPECT_EQ((*got).height, c.expected) << c.w << "x" << c.h;
    // A height that floors to zero, as 300 * 5 / 3000 does, is still a success with the full
    // width, but holds no pixels.
    if (c.expected == 0) {
      EXPECT_TRUE((*got).rgba.empty());
    }
  }
}

TEST(ResizeToWidthTest, TransparentPixelsLendNoColour) {
  // Left half transparent red, right half opaque blue: without premultiplying, red would bleed
  // into the blue edge.
  Image image{64, 8, {}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (x < 32) {
        image.rgba.insert(image.rgba.end(), {255, 0, 0, 0});
      } else {
        image.rgba.insert(image.rgba.end(), {0, 0, 255, 255});
      }
    }
  }
  const Image out = *(resize_to_width(image, 300));
  // Red must be exactly 0, with no tolerance: premultiplied, it is 0 in every source pixel, so no
  // weighting can produce any.
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    if (out.rgba[i + 3] > 0) {
      EXPECT_EQ(out.rgba[i], 0) << "pixel " << i / 4;
    }
  }
}

TEST(ResizeToWidthTest, RefusesWidthZeroAndShortBuffers) {
  EXPECT_TRUE(!(resize_to_width(Image{0, 10, {}}, 300)));
  // Ten by ten pixels need 400 bytes, so a buffer of 12 must be refused before it is read.
  EXPECT_TRUE(!(resize_to_width(Image{10, 10, std::vector<std::uint8_t>(12)}, 300)));
}

}  // namespace
}  // namespace lumaquill::platform
