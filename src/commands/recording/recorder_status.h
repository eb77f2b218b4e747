#pragma once

#include <nlohmann/json.hpp>

#include "video/recorder/video_recorder_state.h"

namespace lumaquill::commands::recording {

// Where the recorder stands, for tests and tools that wait on it: {"phase": "idle" |
// "starting" | "recording" | "stopping", "tracking": armed, "input_events": reported by the
// input hooks so far, "sent", "dropped": the running recording's frames}.
nlohmann::json recorder_status(video::recorder::VideoRecorderState& state);

}  // namespace lumaquill::commands::recording
