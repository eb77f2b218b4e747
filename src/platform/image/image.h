#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform {

// A picture of 8-bit RGBA pixels, rows top to bottom without padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  std::size_t byte_size() const { return std::size_t{width} * height * 4; }
  bool operator==(const Image&) const = default;
};

// A picture's dimensions as its header gives them.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// A picture, or the error text of the step that could not make it.
using ImageResult = Result<Image>;
using ImageSizeResult = Result<ImageSize>;
// Encoded bytes, or the encoder's error text.
using BytesResult = Result<std::vector<std::uint8_t>>;

}  // namespace lumaquill::platform
