#pragma once

// Which camera a recording's device value means: a decimal index, else a camera's exact name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/camera/camera.h"

namespace lumaquill::video::webcam {

// One optional "+", then ASCII digits, at most 4294967295; anything else is no number.
std::optional<std::uint32_t> parse_camera_index(std::string_view text);

// A number opens that index without listing; a name is looked up exactly (the first of equal
// names wins). A name that matches nothing, or a listing that fails, is an error naming the
// value: another camera than the one chosen must never switch on.
Result<std::uint32_t> resolve_webcam_index(
    std::string_view value,
    const std::function<Result<std::vector<platform::camera::CameraInfo>>()>& list_cameras);

}  // namespace lumaquill::video::webcam
