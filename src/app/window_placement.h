#pragma once

#include <optional>
#include <vector>

namespace lumaquill {

struct PlacementRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PlacementPoint {
  int x = 0, y = 0;
  bool operator==(const PlacementPoint&) const = default;
};

// Where to move a window so that it can be seen: nothing when some monitor shows at least
// 200 x 50 pixels of it; otherwise centred on the primary monitor (or the first listed), aligned
// with its top-left edge in a dimension where the window is larger.
std::optional<PlacementPoint> placement_for(const PlacementRect& window,
                                            const std::vector<PlacementRect>& monitors,
                                            std::optional<size_t> primary);

}  // namespace lumaquill
