#pragma once

// Samples as the sources deliver them, turned into the 32-bit floats recordings carry.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/audio_capture.h"

namespace lumaquill::audio {

// Whether buffers of `format` can be turned into floats; the 64-bit formats and U32 cannot.
bool is_convertible(platform::SampleFormat format);

// The samples of `bytes` (native byte order, whole samples only) as floats: signed integers
// over 2^(bits-1), unsigned ones shifted by half their range first, floats as they are.
std::vector<float> to_float_samples(platform::SampleFormat format,
                                    std::span<const std::uint8_t> bytes);

// The root mean square over all samples, every channel together; 0 for no samples.
float root_mean_square(std::span<const float> samples);

// The floats as little-endian bytes, in order.
std::vector<std::uint8_t> float_bytes(std::span<const float> samples);

}  // namespace lumaquill::audio
