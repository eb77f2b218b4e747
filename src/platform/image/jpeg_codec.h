#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/image.h"

namespace lumaquill::platform {

// Baseline JPEG of the picture's colour channels (alpha is dropped), `quality` 1..100, written into
// a buffer reserved at `reserve` bytes. An empty picture cannot be encoded.
BytesResult encode_jpeg(const Image& image, int quality, std::size_t reserve = 0);

// A JPEG as 8-bit RGBA with opaque alpha.
ImageResult decode_jpeg(std::span<const std::uint8_t> bytes);

// The width and height of its frame header; the pixels are not read.
ImageSizeResult read_jpeg_size(std::span<const std::uint8_t> bytes);

bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace lumaquill::platform
