#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/camera/synthetic_camera.h"

namespace lumaquill::platform::camera {

// The number the synthetic camera drew into an RGB24 frame of `width` pixels, read at the
// centre of each square; none when a square is neither clearly white nor black.
inline std::optional<std::uint16_t> counter_of(const std::uint8_t* rgb, std::size_t width) {
  const std::size_t side = width / kCounterBits;
  std::uint16_t number = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const std::size_t x = bit * side + side / 2, y = side / 2;
    const auto* p = &rgb[(y * width + x) * 3];
    const int level = (p[0] + p[1] + p[2]) / 3;
    if (level > 64 && level < 192) return std::nullopt;
    number = static_cast<std::uint16_t>(number << 1 | (level >= 192 ? 1 : 0));
  }
  return number;
}

}  // namespace lumaquill::platform::camera
