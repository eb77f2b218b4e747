/*
 * Pins down, with worked pixel numbers, where the window around a recorded area goes, which parts
 * of it are drawn, where the controls sit and which monitor a recording belongs to. For the frame,
 * frame_geometry turns monitor, scale and area into a window rectangle, and frame_shape then cuts
 * that result into rectangles measured from the window's own corner. The expected values are exact
 * integers, so a change in rounding or in a base size shows up here.
 */
#include "video/recorder/recording_window_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumaquill::video::recorder {
namespace {

using platform::Monitor;
using platform::Rect;
constexpr auto kAbove = LabelPlacement::Above;
constexpr auto kInside = LabelPlacement::Inside;

TEST(RecordingWindowPlacementTest, FrameAroundTheRecordedArea) {
  const Rect full_hd{0, 0, 1920, 1080};
  // With the top at 100, an area at y 110 has only 10 px above it, less than the 20 needed at
  // scale 1, although 110 px counted from zero would be enough.
  const Rect lower_right{1920, 100, 1280, 720};  // a second monitor, its top not at 0
  struct Case {
    const char* what;
    Rect monitor;
    double scale;
    Rect area;
    FrameGeometry want;
  };
  // The border is 2 px and the strip 18 px, times the scale, halves rounded up: at 1.25 that is
  // 2.5 and 22.5, so 3 and 23. Placed above, the window starts at 150 - 3 - 23 = 124 and is 480 +
  // 2 * 3 + 23 = 509 high. Placed inside, the strip adds no height and the window is the area
  // grown by the border alone.
  const std::vector<Case> cases{
      {"scale 1", full_hd, 1.0, {200, 150, 640, 480}, {2, 18, kAbove, {198, 130, 644, 502}}},
      {"scale 1.25", full_hd, 1.25, {200, 150, 640, 480}, {3, 23, kAbove, {197, 124, 646, 509}}},
      {"scale 1.5", full_hd, 1.5, {200, 150, 640, 480}, {3, 27, kAbove, {197, 120, 646, 513}}},
      {"scale 1.75", full_hd, 1.75, {200, 150, 640, 480}, {4, 32, kAbove, {196, 114, 648, 520}}},
      {"the strip starts exactly at the top edge",
       full_hd,
       1.0,
       {10, 20, 100, 60},
       {2, 18, kAbove, {8, 0, 104, 82}}},
      {"one pixel less and the strip goes inside",
       full_hd,
       1.0,
       {10, 19, 100, 60},
       {2, 18, kInside, {8, 17, 104, 64}}},
      {"at the very top the border sticks out above the monitor",
       full_hd,
       1.5,
       {0, 0, 1920, 1080},
       {3, 27, kInside, {-3, -3, 1926, 1086}}},
      {"the room above is measured from this monitor's top",
       lower_right,
       1.0,
       {2020, 110, 300, 200},
       {2, 18, kInside, {2018, 108, 304, 204}}},
      {"with room on the second monitor",
       lower_right,
       1.0,
       {2020, 150, 300, 200},
       {2, 18, kAbove, {2018, 130, 304, 222}}},
      {"a scale that is not a number draws nothing around it",
       full_hd,
       std::nan(""),
       {10, 10, 100, 60},
       {0, 0, kAbove, {10, 10, 100, 60}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_geometry(c.monitor, c.scale, c.area), c.want) << c.what;
  }
  EXPECT_EQ(placement_word(kAbove), "above");
  EXPECT_EQ(placement_word(kInside), "inside");
}

// The window covers its border, strip and tag and none of the recorded pixels.
TEST(RecordingWindowPlacementTest, TheFrameIsMadeOfItsBorderAndStripOnly) {
  const Rect full_hd{0, 0, 1920, 1080};
  // Parts are compared in order: top, bottom, left, right, then the tag when the strip is inside.
  // The left and right parts span just the area's height, so the corners belong to the top and
  // bottom. The tag is 72 by 18 at this scale, cut to the area when that is smaller, here to 50 by
  // 10.
  const struct {
    const char* what;
    Rect area;
    std::vector<Rect> parts;
  } cases[] = {
      {"above: a 20 px top (strip and border), 2 px elsewhere",
       {200, 150, 640, 480},
       {{0, 0, 644, 20}, {0, 500, 644, 2}, {0, 20, 2, 480}, {642, 20, 2, 480}}},
      {"inside: the border and a tag over the top-left corner",
       {100, 0, 400, 300},
       {{0, 0, 404, 2}, {0, 302, 404, 2}, {0, 2, 2, 300}, {402, 2, 2, 300}, {2, 2, 72, 18}}},
      {"inside, an area smaller than the tag",
       {100, 0, 50, 10},
       {{0, 0, 54, 2}, {0, 12, 54, 2}, {0, 2, 2, 10}, {52, 2, 2, 10}, {2, 2, 50, 10}}},
  };
  for (const auto& c : cases) {
    const FrameGeometry frame = frame_geometry(full_hd, 1.0, c.area);
    const auto parts = frame_shape(frame, c.area);
    EXPECT_EQ(parts, c.parts) << c.what;
    // No part reaches into the recorded area, the tag apart.
    const Rect inside{frame.border, frame.window.height - frame.border - c.area.height,
                      c.area.width, c.area.height};
    // Stops after four parts because the fifth, when there is one, is the tag, which does lie over
    // recorded pixels. The size check is needed as a failed EXPECT_EQ above does not end the test.
    for (std::size_t i = 0; i < 4 && i < parts.size(); ++i) {
      const Rect& p = parts[i];
      const bool overlaps = p.x < inside.x + inside.width && inside.x < p.x + p.width &&
                            p.y < inside.y + inside.height && inside.y < p.y + p.height;
      EXPECT_FALSE(overlaps) << c.what << " part " << i;
    }
  }
}

TEST(RecordingWindowPlacementTest, ControlsAtTheTopCentreOfTheWorkArea) {
  struct Case {
    Rect work_area;
    double scale;
    Rect want;
  };
  // The pill is 232 by 48 with a 12 px gap above, all times the scale. At 1.75 it is 406 by 84, at
  // x (1920 - 406) / 2 = 757 and y 30 + 21 = 51. A scale that is not a number gives an empty
  // rectangle at the centre, 960.
  const std::vector<Case> cases{
      {{0, 0, 1920, 1040}, 1.0, {844, 12, 232, 48}},
      {{0, 0, 1920, 1040}, 1.25, {815, 15, 290, 60}},
      {{1920, 0, 2560, 1400}, 1.5, {1920 + 1106, 18, 348, 72}},
      {{0, 30, 1920, 1040}, 1.75, {757, 51, 406, 84}},
      // Narrower than the pill: the offset goes negative, the halving truncated toward zero.
      {{500, 0, 100, 300}, 1.0, {500 - 66, 12, 232, 48}},
      {{0, 0, 1920, 1040}, std::nan(""), {960, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls_geometry(c.work_area, c.scale), c.want) << c.scale;
  }
}

TEST(RecordingWindowPlacementTest, TheMonitorThatHoldsTheRecording) {
  // The primary comes second in the list, so a fallback that merely took the first entry would
  // fail below.
  const std::vector<Monitor> monitors{
      {.name = "A", .primary = false, .bounds = {0, 0, 1280, 720}},
      {.name = "B", .primary = true, .bounds = {1280, 0, 640, 360}},
  };
  const auto name = [&](const Rect& recorded) {
    const Monitor* m = monitor_holding(monitors, recorded);
    return m == nullptr ? std::string("none") : m->name;
  };
  EXPECT_EQ(name({100, 100, 200, 200}), "A");
  EXPECT_EQ(name({1290, 10, 300, 200}), "B");
  EXPECT_EQ(name({1200, 0, 200, 100}), "B");    // its centre, 1300, is on B
  EXPECT_EQ(name({1180, 0, 200, 100}), "B");    // centre 1280: the right edge belongs to B
  EXPECT_EQ(name({1300, 500, 100, 100}), "B");  // centre on no monitor: the primary
  // With no monitors there is no primary to fall back on either, so callers must expect null.
  EXPECT_EQ(monitor_holding({}, {0, 0, 10, 10}), nullptr);
}

}  // namespace
}  // namespace lumaquill::video::recorder
