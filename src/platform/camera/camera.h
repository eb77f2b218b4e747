#pragma once

// The camera seam: list the cameras, open one by index with one format request, take its
// frames with a time limit. Backends: V4L2 devices, and a synthetic camera for test runs.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/camera/camera_frame.h"
#include "platform/camera/camera_mode.h"

namespace lumaquill::platform::camera {

struct CameraInfo {
  std::string name;
  std::uint32_t index = 0;
  bool operator==(const CameraInfo&) const = default;
};

// An opened camera; releasing it closes the device.
class Camera {
 public:
  virtual ~Camera() = default;
  virtual Result<void> start() = 0;
  // The negotiated mode; its rate is the one the driver reports.
  virtual CameraMode mode() const = 0;
  // The next frame, or an error when none came within `timeout` or the device failed.
  virtual Result<CameraFrame> take(std::chrono::milliseconds timeout) = 0;
  virtual void stop() = 0;
};

class Cameras {
 public:
  virtual ~Cameras() = default;
  virtual Result<std::vector<CameraInfo>> list() = 0;
  virtual Result<std::unique_ptr<Camera>> open(std::uint32_t index, FormatRequest request) = 0;
};

}  // namespace lumaquill::platform::camera
