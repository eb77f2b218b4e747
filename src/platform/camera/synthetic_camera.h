#pragma once

// A camera for test runs, where no video device exists: one camera, "Synthetic Camera", with
// the modes it is given, delivering frames in real time with their number drawn in.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/camera/camera.h"

namespace lumaquill::platform::camera {

struct SyntheticCameraOptions {
  std::vector<CameraMode> modes = {{640, 480, 30, PixelFormat::Mjpeg},
                                   {1280, 720, 25, PixelFormat::Mjpeg},
                                   {1280, 720, 60, PixelFormat::Mjpeg},
                                   {1280, 720, 10, PixelFormat::Yuyv}};
  // After this many frames no more come (a camera unplugged or hung).
  std::optional<std::uint64_t> stall_after;
  // From this frame on, frames come at half the negotiated width.
  std::optional<std::uint64_t> wrong_size_after;
};

// "synthetic[:modes=FORMAT-WxH@FPS,...][:stall-after=N][:wrong-size-after=N]"
// (LQ_CAMERA), FORMAT one of MJPEG, YUYV, NV12, GRAY, RAWRGB, RAWBGR.
Result<SyntheticCameraOptions> parse_synthetic_camera(const std::string& text);

inline constexpr const char* kSyntheticCameraName = "Synthetic Camera";

std::shared_ptr<Cameras> make_synthetic_cameras(SyntheticCameraOptions options);

// Every frame carries its number (from 0) drawn in: 16 bits from the left, each a square of
// width / 16 pixels at the top, white for 1 and black for 0, most significant first.
inline constexpr int kCounterBits = 16;

}  // namespace lumaquill::platform::camera
