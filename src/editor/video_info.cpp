/*
 * Turns a VideoInfo into a JSON object; values left at their defaults are written too.
 */
#include "editor/video_info.h"

namespace lumaquill::editor {

nlohmann::json to_json(const VideoInfo& info) {
  return {{"duration", info.duration},
          {"width", info.width},
          {"height", info.height},
          {"fps", info.fps}};
}

}  // namespace lumaquill::editor
