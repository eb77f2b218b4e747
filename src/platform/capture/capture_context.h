#pragma once

#include <cstdint>

namespace lumaquill::platform {

// Where a recording's pixels lie on the virtual desktop, in physical pixels.
struct CaptureContext {
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const CaptureContext&) const = default;
};

}  // namespace lumaquill::platform
