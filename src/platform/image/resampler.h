#pragma once

#include <cstdint>

#include "platform/image/image.h"

namespace lumaquill::platform {

// Scales to `width` and floor(width × height / source width) rows with a separable Lanczos3
// convolution (the kernel widened by the scale when shrinking), colour channels multiplied by
// alpha before filtering and divided after, so that transparent pixels lend no colour. A source
// of width 0 fails; a zero-sized result is an empty picture.
ImageResult resize_to_width(const Image& source, std::uint32_t width);

}  // namespace lumaquill::platform
