#pragma once

// One frame as a camera delivers it, and its conversion to the RGB24 the webcam encoder takes.

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "platform/camera/camera_mode.h"

namespace lumaquill::platform::camera {

struct CameraFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Mjpeg;
  std::vector<std::uint8_t> bytes;
};

// Rows top to bottom, pixels R, G, B. YUV is BT.601 limited range in integers; MJPEG is decoded
// in full, so its size is the picture's own. The output holds at least width x height x 3
// bytes of the frame's own size, else the conversion fails.
Result<std::vector<std::uint8_t>> frame_to_rgb24(const CameraFrame& frame);

}  // namespace lumaquill::platform::camera
