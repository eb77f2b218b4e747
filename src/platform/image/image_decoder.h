#pragma once

#include <cstdint>
#include <span>

#include "platform/image/image.h"

namespace lumaquill::platform {

// Decodes a PNG or JPEG, told apart by their content, into 8-bit RGBA. Anything else fails with
// a text that says what was wrong.
ImageResult decode_image(std::span<const std::uint8_t> bytes);

}  // namespace lumaquill::platform
