#pragma once

// Webcams through V4L2: every /dev/videoN that can capture, its modes from the format, frame
// size and frame interval lists, memory-mapped buffers and a time limit on every frame take.

#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/camera/camera.h"
#include "platform/camera/v4l2_device.h"

namespace lumaquill::platform::camera {

// The device's modes in its own order: each pixel format we know, each discrete size (or the
// largest of a range), each discrete rate (or the highest of a range). Formats we cannot name
// are left out.
Result<std::vector<CameraMode>> list_v4l2_modes(V4l2Device& device);

std::shared_ptr<Cameras> make_v4l2_cameras(std::shared_ptr<V4l2System> system);

}  // namespace lumaquill::platform::camera
