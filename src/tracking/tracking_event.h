#pragma once

#include <cstdint>

#include "platform/input/input_hooks.h"

namespace lumaquill::tracking {

// One input action seen during a recording.
struct TrackingEvent {
  // Whole milliseconds of recording time (paused stretches not counted) when it happened.
  std::uint64_t timestamp = 0;
  platform::InputEvent kind;
  bool operator==(const TrackingEvent&) const = default;
};

}  // namespace lumaquill::tracking
