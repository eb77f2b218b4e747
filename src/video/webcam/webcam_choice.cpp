/*
 * Turns the device value of a recording into a camera index. The value is tried as a number first,
 * so a camera whose name is all digits cannot be picked by that name.
 */
#include "video/webcam/webcam_choice.h"

#include <limits>

#include <spdlog/fmt/fmt.h>

namespace lumaquill::video::webcam {

std::optional<std::uint32_t> parse_camera_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value is below 2^32 before it is multiplied and the 64-bit
    // sum cannot overflow.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<std::uint32_t> resolve_webcam_index(
    std::string_view value,
    const std::function<Result<std::vector<platform::camera::CameraInfo>>()>& list_cameras) {
  if (const auto index = parse_camera_index(value)) return *index;
  auto cameras = list_cameras();
  if (!cameras) {
    return Error{
        fmt::format("could not list the cameras to find \"{}\": {}", value, cameras.error())};
  }
  for (const auto& camera : *cameras) {
    if (camera.name == value) return camera.index;
  }
  return Error{fmt::format("no camera named \"{}\"", value)};
}

}  // namespace lumaquill::video::webcam
