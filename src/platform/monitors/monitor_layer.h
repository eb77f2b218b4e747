#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// One monitor in root-window coordinates (physical pixels; never negative on X11).
struct Monitor {
  std::string name;
  bool primary = false;
  Rect bounds;
  Rect work_area;  // the part not taken by panels
  double scale = 1.0;
  bool operator==(const Monitor&) const = default;
};

using MonitorList = Result<std::vector<Monitor>>;

// The monitors of the display, as every user of monitors (window placement, the window API,
// capture) sees them.
class MonitorLayer {
 public:
  virtual ~MonitorLayer() = default;
  virtual MonitorList monitors() = 0;
};

// The X11 layer (RandR).
std::unique_ptr<MonitorLayer> make_x11_monitor_layer();
// A fixed layout (or the error that parsing it gave, answered by every call): several monitors
// over the one screen that Xvfb offers.
std::unique_ptr<MonitorLayer> make_virtual_monitor_layer(MonitorList layout);

// "NAME:WxH+X+Y[*][@SCALE],..." where "*" marks the primary monitor. A layout without "*"
// makes the first monitor primary.
MonitorList parse_virtual_layout(std::string_view spec);

// The monitor that holds the primary flag, else the first; nothing for an empty list.
const Monitor* primary_of(const std::vector<Monitor>& monitors);

}  // namespace lumaquill::platform
