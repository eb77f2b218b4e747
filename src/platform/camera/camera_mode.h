#pragma once

// What a camera can deliver, and which of its modes each of our three open requests picks.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumaquill::platform::camera {

enum class PixelFormat { Mjpeg, Yuyv, Nv12, Gray, RawRgb, RawBgr };

// "MJPEG", "YUYV", "NV12", "GRAY", "RAWRGB", "RAWBGR": the names of the log lines.
std::string_view pixel_format_name(PixelFormat format);

// The formats the RGB conversion takes and an open request asks for; GRAY is never asked for.
bool accepted_format(PixelFormat format);

struct CameraMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  PixelFormat format = PixelFormat::Mjpeg;
  bool operator==(const CameraMode&) const = default;
};

enum class FormatRequest {
  // MJPEG of exactly 1280x720 at the listed rate nearest to 30.
  Mjpeg720p30,
  // The highest rate of all modes; among its accepted modes the largest.
  HighestFrameRate,
  // The first accepted mode.
  NoPreference,
};

// The requests in the order they are tried until one opens the camera.
inline constexpr std::array<FormatRequest, 3> kFormatLadder = {
    FormatRequest::Mjpeg720p30, FormatRequest::HighestFrameRate, FormatRequest::NoPreference};

// The mode `request` selects among the listed `modes` (in the camera's order), or why none fits.
Result<CameraMode> choose_mode(FormatRequest request, std::span<const CameraMode> modes);

}  // namespace lumaquill::platform::camera
