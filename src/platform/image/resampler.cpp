/*
 * Resizes an RGBA picture in two passes, first across and then down, each driven by a table of
 * weights from make_taps. The horizontal pass fills a float buffer with the new width and the old
 * height, and the vertical pass blends its rows into the output. Colours stay multiplied by alpha
 * from the first pass until the final conversion to bytes.
 */
#include "platform/image/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaquill::platform {
namespace {

constexpr double kLobes = 3.0;

// The limit at 0 is 1; the formula itself would give 0/0 there.
double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) { return std::abs(x) < kLobes ? sinc(x) * sinc(x / kLobes) : 0.0; }

// For each destination sample: the first source sample it reads and the normalised weights.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `stride` per destination sample
  int stride = 0;
};

// Computes the weights for one axis. From 100 to 50 samples, scale is 2, support 6 and stride 13;
// destination sample 10 has its centre at 21 and reads the 12 source samples 15 to 26.
Taps make_taps(std::uint32_t source, std::uint32_t destination) {
  const double scale = static_cast<double>(source) / destination;
  // Shrinking widens the kernel so that every source sample contributes (no aliasing).
  const double filter_scale = std::max(scale, 1.0);
  const double support = kLobes * filter_scale;
  Taps taps;
  taps.stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  taps.first.resize(destination);
  taps.count.resize(destination);
  taps.weights.assign(std::size_t{destination} * taps.stride, 0.0f);
  std::vector<double> w(taps.stride);
  for (std::uint32_t d = 0; d < destination; ++d) {
    const double centre = (d + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
    int hi = std::min(static_cast<int>(source), static_cast<int>(std::ceil(centre + support)));
    hi = std::min(hi, lo + taps.stride);
    // Dividing by the sum makes the weights add up to 1 even where the window is cut at the
    // picture's edge, so borders neither darken nor brighten.
    double sum = 0;
    for (int i = lo; i < hi; ++i) {
      w[i - lo] = lanczos3((i + 0.5 - centre) / filter_scale);
      sum += w[i - lo];
    }
    // Taps of zero weight at either end cost time and change nothing.
    int b = 0, e = hi - lo;
    while (b < e && w[b] == 0.0) ++b;
    while (e > b && w[e - 1] == 0.0) --e;
    // At equal sizes, sample 10 away from the edges has candidates 7 to 13. The outer two lie
    // exactly three samples off and weigh 0, so `first` is 8 and `count` 5.
    taps.first[d] = lo + b;
    taps.count[d] = e - b;
    float* out = &taps.weights[std::size_t{d} * taps.stride];
    for (int i = b; i < e; ++i) out[i - b] = static_cast<float>(sum != 0 ? w[i] / sum : 0);
  }
  return taps;
}

// The kernel has negative lobes, so sharp edges can overshoot: -3.2 becomes 0 and 260.4 becomes
// 255.
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

ImageResult resize_to_width(const Image& source, std::uint32_t width) {
  if (source.width == 0) return Error{std::string("cannot resize a picture of width 0")};
  if (source.rgba.size() < source.byte_size()) {
    return Error{std::string("the pixel buffer does not match the picture size")};
  }
  const auto height =
      static_cast<std::uint32_t>(std::uint64_t{width} * source.height / source.width);
  Image out;
  out.width = width;
  out.height = height;
  // A wide, flat source can round down to no rows: 1000 by 1 at width 500 gives height 0.
  // Returning here also keeps make_taps from dividing by zero.
  if (width == 0 || height == 0) return out;

  const Taps across = make_taps(source.width, width);
  const Taps down = make_taps(source.height, height);

  // Horizontal pass into premultiplied floats, one source row at a time.
  const std::size_t mid_stride = std::size_t{width} * 4;
  std::vector<float> mid(mid_stride * source.height);
  std::vector<float> row(std::size_t{source.width} * 4);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* src = source.rgba.data() + std::size_t{y} * source.width * 4;
    for (std::uint32_t x = 0; x < source.width; ++x) {
      // Alpha keeps its 0 to 255 range while colour is scaled by it: red 200 at alpha 51 is stored
      // as 40, and the factor 255/51 restores 200 at the end.
      const float a = src[x * 4 + 3];
      const float f = a / 255.0f;
      row[x * 4 + 0] = src[x * 4 + 0] * f;
      row[x * 4 + 1] = src[x * 4 + 1] * f;
      row[x * 4 + 2] = src[x * 4 + 2] * f;
      row[x * 4 + 3] = a;
    }
    float* dst = mid.data() + y * mid_stride;
    for (std::uint32_t d = 0; d < width; ++d) {
      const float* w = &across.weights[std::size_t{d} * across.stride];
      const float* s = &row[std::size_t(across.first[d]) * 4];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < across.count[d]; ++k) {
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[k * 4 + c];
      }
      for (int c = 0; c < 4; ++c) dst[d * 4 + c] = acc[c];
    }
  }

  // Vertical pass, then back to straight alpha.
  out.rgba.resize(out.byte_size());
  std::vector<float> acc(mid_stride);
  for (std::uint32_t d = 0; d < height; ++d) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = &down.weights[std::size_t{d} * down.stride];
    for (int k = 0; k < down.count[d]; ++k) {
      const float* s = mid.data() + std::size_t(down.first[d] + k) * mid_stride;
      const float wk = w[k];
      for (std::size_t i = 0; i < mid_stride; ++i) acc[i] += wk * s[i];
    }
    std::uint8_t* dst = out.rgba.data() + std::size_t{d} * mid_stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* p = &acc[x * 4];
      const std::uint8_t a = to_byte(p[3]);
      dst[x * 4 + 3] = a;
      // Alpha that rounds to 0 has no usable colour, and skipping it avoids dividing by a value at
      // or near zero. Otherwise the unrounded alpha is the divisor, since the colours were
      // weighted along with it.
      if (a == 0) {
        dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = 0;
        continue;
      }
      const float unmul = 255.0f / p[3];
      for (int c = 0; c < 3; ++c) dst[x * 4 + c] = to_byte(p[c] * unmul);
    }
  }
  return out;
}

}  // namespace lumaquill::platform
