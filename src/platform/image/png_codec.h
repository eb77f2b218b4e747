#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/image.h"

namespace lumaquill::platform {

// PNG of 8-bit RGBA into a buffer reserved at `reserve` bytes. Screenshots are encoded while the
// UI waits, so large pictures are compressed on `cpus` CPUs at once (0: every CPU this process
// may use) with settings that favour speed (see the .cpp); the file stays a plain PNG that any
// decoder reads.
BytesResult encode_png(const Image& image, std::size_t reserve = 0, unsigned cpus = 0);

// Any PNG (every colour type and bit depth) as 8-bit RGBA.
ImageResult decode_png(std::span<const std::uint8_t> bytes);

// The width and height of its header; the pixels are not read.
ImageSizeResult read_png_size(std::span<const std::uint8_t> bytes);

bool looks_like_png(std::span<const std::uint8_t> bytes);

}  // namespace lumaquill::platform
