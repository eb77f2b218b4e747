/*
 * Sets the size limit and the scale factor for text recognition from a picture's width and height
 * alone.
 */
#include "platform/ocr/ocr_scale.h"

#include <algorithm>
#include <cmath>

namespace lumaquill::platform {

std::string ocr_size_problem(std::uint32_t width, std::uint32_t height) {
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels <= kMaxOcrPixels) return {};
  return "the picture is too large for text recognition: " + std::to_string(width) + "x" +
         std::to_string(height) + " pixels (" + std::to_string(pixels / 1'000'000) +
         " million); at most " + std::to_string(kMaxOcrPixels / 1'000'000) +
         " million pixels are recognised";
}

double recognition_scale(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return 1;
  const double pixels = static_cast<double>(width) * height;
  double scale = 1;
  if (pixels <= 1'000'000) {
    scale = 3;
  } else if (pixels <= 4'500'000) {
    scale = 2;
  } else if (pixels > kMaxRecognisedPixels) {
    // The root spreads the reduction over both sides: 7680x4320 gives about 0.74.
    scale = std::sqrt(kMaxRecognisedPixels / pixels);
  }
  // Long strips meet this limit: 20000x40 would be tripled, but gets about 1.64.
  return std::min(scale, static_cast<double>(kMaxRecognisedSide) / std::max(width, height));
}

}  // namespace lumaquill::platform
