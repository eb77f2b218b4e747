#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/image/image.h"

namespace lumaquill::platform {

// Baseline JPEG of the picture's colour channels (alpha is dropped), `quality` 1..100, written into
// a buffer reserved at `reserve` bytes. An empty picture cannot be encoded.
BytesResult encode_jpeg(const Image& image, int quality, std::size_t reserve = 0);

// A JPEG as 8-bit RGBA with opaque alpha.
ImageResult decode_jpeg(std::span<const std::uint8_t> bytes);

// A JPEG as packed 8-bit RGB, decoded straight into that layout (the camera's frames, where a
// pass through RGBA would cost a copy of every frame).
struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};
Result<RgbPicture> decode_jpeg_rgb(std::span<const std::uint8_t> bytes);

// The width and height of its frame header; the pixels are not read.
ImageSizeResult read_jpeg_size(std::span<const std::uint8_t> bytes);

bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace lumaquill::platform
