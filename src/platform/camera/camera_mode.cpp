/*
 * Names the pixel formats and picks one mode from a camera's list for an open request.
 * choose_mode() turns away an empty list and hands the rest to one selection rule per request. The
 * rules return a copy of the chosen mode, or an error text when none fits, so a caller can go on
 * to its next request.
 */
#include "platform/camera/camera_mode.h"

#include <cstdlib>

#include <spdlog/fmt/fmt.h>

namespace lumaquill::platform::camera {

std::string_view pixel_format_name(PixelFormat format) {
  switch (format) {
    case PixelFormat::Mjpeg:
      return "MJPEG";
    case PixelFormat::Yuyv:
      return "YUYV";
    case PixelFormat::Nv12:
      return "NV12";
    case PixelFormat::Gray:
      return "GRAY";
    case PixelFormat::RawRgb:
      return "RAWRGB";
    case PixelFormat::RawBgr:
      return "RAWBGR";
  }
  return "UNKNOWN";
}

bool accepted_format(PixelFormat format) { return format != PixelFormat::Gray; }

namespace {

Result<CameraMode> mjpeg_720p_near_30(std::span<const CameraMode> modes) {
  const CameraMode* best = nullptr;
  for (const auto& m : modes) {
    if (m.format != PixelFormat::Mjpeg || m.width != 1280 || m.height != 720) continue;
    // Widened to a signed type because an unsigned 25 - 30 would wrap to a huge number. Here 25
    // and 35 fps are both 5 away.
    const auto distance = [](const CameraMode& c) { return std::abs(std::int64_t{c.fps} - 30); };
    // Strictly nearer only: the first listed wins a tie.
    if (!best || distance(m) < distance(*best)) best = &m;
  }
  if (!best) return Error{std::string("the camera has no MJPEG 1280x720 mode")};
  return *best;
}

Result<CameraMode> highest_rate(std::span<const CameraMode> modes) {
  std::uint32_t top = 0;
  // GRAY modes count towards the top rate although they cannot be chosen. With GRAY at 60 fps and
  // YUYV at 30, this request fails instead of falling back to 30.
  for (const auto& m : modes) top = std::max(top, m.fps);
  const CameraMode* best = nullptr;
  for (const auto& m : modes) {
    if (m.fps != top || !accepted_format(m.format)) continue;
    // At least as large: the last listed wins among equal sizes.
    if (!best || m.width > best->width || (m.width == best->width && m.height >= best->height)) {
      best = &m;
    }
  }
  if (!best) {
    return Error{fmt::format("the camera has no mode of an accepted format at {} fps", top)};
  }
  return *best;
}

Result<CameraMode> first_accepted(std::span<const CameraMode> modes) {
  for (const auto& m : modes) {
    if (accepted_format(m.format)) return m;
  }
  return Error{std::string("the camera has no mode of an accepted format")};
}

}  // namespace

Result<CameraMode> choose_mode(FormatRequest request, std::span<const CameraMode> modes) {
  if (modes.empty()) return Error{std::string("the camera lists no modes")};
  switch (request) {
    case FormatRequest::Mjpeg720p30:
      return mjpeg_720p_near_30(modes);
    case FormatRequest::HighestFrameRate:
      return highest_rate(modes);
    case FormatRequest::NoPreference:
      return first_accepted(modes);
  }
  // Reached only by a value outside the enum, since the cases above all return.
  return Error{std::string("unknown format request")};
}

}  // namespace lumaquill::platform::camera
