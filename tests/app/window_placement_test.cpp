/*
 * Runs placement_for over a table of window and monitor rectangles. It returns no value when the
 * window may stay where it is or there is no monitor, and otherwise a top-left corner centred on
 * the primary monitor, or on the first listed if none is primary.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace lumaquill {
namespace {

TEST(WindowPlacementTest, Table) {
  const PlacementRect hd{0, 0, 1920, 1080};
  // Centring on hd gives (1920 - 1280) / 2 = 320 and (1080 - 800) / 2 = 140. An oversized window
  // would get (1920 - 2000) / 2 = -40, which becomes 0. The monitor's own origin is added: 1920 +
  // 320 = 2240.
  struct Case {
    const char* what;
    PlacementRect window;
    std::vector<PlacementRect> monitors;
    std::optional<size_t> primary;
    std::optional<PlacementPoint> expected;
  } cases[] = {
      {"parked far away", {-32000, -32000, 1280, 800}, {hd}, 0, PlacementPoint{320, 140}},
      {"exactly 200 x 50 visible", {1720, 1030, 1280, 800}, {hd}, 0, std::nullopt},
      {"199 wide", {1721, 1030, 1280, 800}, {hd}, 0, PlacementPoint{320, 140}},
      {"49 high", {1720, 1031, 1280, 800}, {hd}, 0, PlacementPoint{320, 140}},
      {"odd sizes truncate", {5000, 5000, 1281, 801}, {hd}, 0, PlacementPoint{319, 139}},
      {"larger than the monitor", {5000, 5000, 2000, 1200}, {hd}, 0, PlacementPoint{0, 0}},
      {"primary left of the origin",
       {5000, 5000, 1280, 800},
       {{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}},
       1,
       PlacementPoint{-1600, 140}},
      {"no primary: the first listed",
       {9000, 9000, 1280, 800},
       {{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}},
       std::nullopt,
       PlacementPoint{2240, 140}},
      {"visible on a second monitor",
       {2000, 100, 1280, 800},
       {hd, {1920, 0, 2560, 1440}},
       0,
       std::nullopt},
      {"no monitors", {0, 0, 1280, 800}, {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placement_for(c.window, c.monitors, c.primary), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace lumaquill
