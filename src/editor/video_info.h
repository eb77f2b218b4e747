#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace lumaquill::editor {

// A video's length, frame size and frame rate; each value the probe cannot read keeps its
// default here.
struct VideoInfo {
  double duration = 0.0;
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  double fps = 30.0;
};

nlohmann::json to_json(const VideoInfo& info);

}  // namespace lumaquill::editor
