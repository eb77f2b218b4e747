#pragma once

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/input/input_hooks.h"

namespace lumaquill::platform {

// An input event a test hands the fake hooks, in the tracking file's own form without the time
// stamp: {"type": "move", "x", "y", "cursorStyle"?}, {"type": "click", "button", "pressed"},
// {"type": "scroll", "dx", "dy"}, {"type": "key", "key", "pressed", "modifiers"}.
Result<InputEvent> input_event_from_json(const nlohmann::json& event);

}  // namespace lumaquill::platform
