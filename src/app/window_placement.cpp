/*
 * Works out from rectangles alone whether a window can be seen and, if not, where it should go;
 * the caller does the moving.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace lumaquill {

std::optional<PlacementPoint> placement_for(const PlacementRect& w,
                                            const std::vector<PlacementRect>& monitors,
                                            std::optional<size_t> primary) {
  if (monitors.empty()) return std::nullopt;
  // 64-bit sums: a window parked far off screen must not overflow the overlap arithmetic.
  auto overlap = [](std::int64_t a0, std::int64_t alen, std::int64_t b0, std::int64_t blen) {
    return std::min(a0 + alen, b0 + blen) - std::max(a0, b0);
  };
  for (const PlacementRect& m : monitors) {
    // Both overlaps must be reached on the same monitor; parts on two monitors are not added up.
    // On a monitor 1920 wide at x 0, a window 800 wide at x 1720 overlaps by 200 and passes, at x
    // 1800 by 120 and fails. Rectangles that lie apart give a negative overlap.
    if (overlap(m.x, m.width, w.x, w.width) >= 200 && overlap(m.y, m.height, w.y, w.height) > 49) {
      return std::nullopt;
    }
  }
  const PlacementRect& target =
      primary && *primary < monitors.size() ? monitors[*primary] : monitors.front();
  // A window 800 wide on a monitor 1920 wide gets an offset of 560; a larger window gives a
  // negative offset, which is raised to 0.
  return PlacementPoint{target.x + std::max(0, (target.width - w.width) / 2),
                        target.y + std::max(0, (target.height - w.height) / 2)};
}

}  // namespace lumaquill
