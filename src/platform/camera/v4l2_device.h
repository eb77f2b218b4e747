#pragma once

// The calls the V4L2 backend makes on a video device, behind an interface so that its mode
// listing and choice can run against a fake device.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform::camera {

class V4l2Device {
 public:
  virtual ~V4l2Device() = default;
  // 0, or the errno of the failed call (EINTR is retried inside).
  virtual int ioctl(unsigned long request, void* arg) = 0;
  virtual void* map(std::size_t length, off_t offset) = 0;  // null when it fails
  virtual void unmap(void* address, std::size_t length) = 0;
  // Waits at most `timeout_ms` for a frame: 1 ready, 0 none in time, -1 failed.
  virtual int wait_readable(int timeout_ms) = 0;
};

// Where the devices are found and how one is opened.
class V4l2System {
 public:
  virtual ~V4l2System() = default;
  // The numbers N of the /dev/videoN that exist, ascending.
  virtual std::vector<std::uint32_t> device_numbers() = 0;
  virtual Result<std::unique_ptr<V4l2Device>> open(std::uint32_t number) = 0;
};

std::unique_ptr<V4l2System> make_linux_v4l2_system();

}  // namespace lumaquill::platform::camera
