#pragma once

// The one reading of a recording's target: "screen" with a monitor index, "window" with a
// title, "area" with "monitor:x,y,w,h". Pure: the monitors and the windows are handed in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/frames/frame_source.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {

// An area id's parts, as written: the monitor index and the rectangle relative to it.
struct AreaId {
  std::uint64_t monitor = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // rounded down to even, at least 2
  std::uint32_t height = 0;
  bool operator==(const AreaId&) const = default;
};

// "monitor:x,y,w,h": the monitor an unsigned decimal (no spaces), the four values trimmed, x and
// y signed 32-bit, w and h unsigned 32-bit rounded down to even. The error is the text a start
// answers: "Invalid area id format, expected 'monitor_id:x,y,w,h'", "Invalid monitor id",
// "Invalid region format, expected 'x,y,w,h'", "Invalid region x coordinate" (y, width,
// height alike), "Region dimensions must be positive".
Result<AreaId> parse_area_id(const std::string& id);

// A top-level window that a "window" target may name, topmost first.
struct WindowCandidate {
  std::uint32_t id = 0;
  std::optional<std::string> title;  // none when it cannot be read: such a window is skipped
  Rect rect;                         // the client area in root coordinates
  bool shown = true;                 // mapped and not minimised
  bool operator==(const WindowCandidate&) const = default;
};
using WindowCandidates = std::function<Result<std::vector<WindowCandidate>>()>;

// The target resolved against the monitors (in their order; the primary flagged) and the
// windows of other programs. Every rectangle is in root coordinates with an even size, and the
// same rectangle is what is captured and what the context says:
// - "screen": the monitor at the index, else (no id, not a number, too large) the primary.
// - "area": the rectangle within its monitor, cut to the monitor's bounds (sums in 64 bits).
// - "window": with `window_id` (the picker's choice), that window while it is shown, whatever
//   its title; else a shown window whose title is the id exactly, else the first shown one
//   whose title contains it; an empty or absent title is refused.
// Error texts: "Failed to get monitors: {}", "No primary monitor found", "Area mode requires id
// parameter", the area id's texts, "Monitor index {} not found", "Window mode requires id
// parameter", "Window not found: {}" (with "Failed to find a window with the name: {}", "the
// chosen window is no longer shown" or the window list's error), "Unknown target mode: {}".
Result<ResolvedTarget> resolve_capture_target(const std::string& kind,
                                              const std::optional<std::string>& id,
                                              const MonitorList& monitors,
                                              const WindowCandidates& windows,
                                              std::optional<std::uint64_t> window_id = {});

}  // namespace lumaquill::platform
