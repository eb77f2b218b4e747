#pragma once

// Where a recording's two windows go: the frame around the recorded rectangle and the controls
// pill at the top of its monitor's work area. Pure arithmetic over the monitor layer's data.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/monitors/monitor_layer.h"

namespace lumaquill::video::recorder {

// Where the frame's "REC" strip goes: on top of the border, or over the rectangle's top edge
// when the monitor has no room above it.
enum class LabelPlacement { Above, Inside };
std::string_view placement_word(LabelPlacement placement);

// Physical pixels. The frame view draws a 2 px border and an 18 px strip (CSS pixels); here they
// are those lengths at the monitor's scale, taken up to the next whole pixel.
struct FrameGeometry {
  std::int32_t border = 0;
  std::int32_t strip = 0;
  LabelPlacement label = LabelPlacement::Above;
  platform::Rect window;
  bool operator==(const FrameGeometry&) const = default;
};

// The frame window for `area` (root coordinates) on the monitor `bounds` of `scale`.
FrameGeometry frame_geometry(const platform::Rect& bounds, double scale,
                             const platform::Rect& area);

// The parts of the frame window that are drawn on, relative to its top-left corner: the border
// around `area`, the strip above it, and with the label inside, a tag of four strip heights
// over the area's top-left corner. The rest of the window is left out of it, so the recorded
// pixels stay uncovered even where nothing composites the see-through window.
std::vector<platform::Rect> frame_shape(const FrameGeometry& frame, const platform::Rect& area);

// The pill, 232 x 48 at the monitor's scale, centred across the work area and 12 px (scaled)
// below its top.
platform::Rect controls_geometry(const platform::Rect& work_area, double scale);

// The monitor a recording's windows go on: the first, in list order, that holds the centre of
// `recorded`; else the primary (or the first listed); none for an empty list.
const platform::Monitor* monitor_holding(const std::vector<platform::Monitor>& monitors,
                                         const platform::Rect& recorded);

}  // namespace lumaquill::video::recorder
