#pragma once

#include <cstdint>
#include <span>

#include "platform/image/image.h"

namespace lumaquill::platform {

// Decodes a PNG or JPEG, told apart by their content, into 8-bit RGBA. Anything else fails with
// a text that says what was wrong.
ImageResult decode_image(std::span<const std::uint8_t> bytes);

// The dimensions from a PNG's or JPEG's header, read without decoding the pixels, so that a
// caller can refuse a picture before it allocates for it. Fails as decode_image does.
ImageSizeResult read_image_size(std::span<const std::uint8_t> bytes);

}  // namespace lumaquill::platform
