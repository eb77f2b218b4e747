/*
 * Computes the rectangles of the recording's frame and controls windows, and picks the monitor
 * they belong on. `frame_geometry` settles the border, the strip and the label's place, and
 * `frame_shape` must get that result with the same area to cut the window into its drawn parts.
 * Sums that could leave 32 bits are mostly made in 64 and then clamped.
 */
#include "video/recorder/recording_window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumaquill::video::recorder {
namespace {

using Limits = std::numeric_limits<std::int32_t>;

// Saturating, so that an absurd scale cannot wrap around; NaN gives 0.
std::int32_t to_i32(double v) {
  if (std::isnan(v)) return 0;
  // The clamp has to come before the cast, since converting an out-of-range double to an integer
  // is undefined.
  return static_cast<std::int32_t>(std::clamp<double>(v, Limits::min(), Limits::max()));
}
std::int32_t to_i32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, Limits::min(), Limits::max()));
}

// Halves away from zero.
std::int32_t rounded(double v) { return to_i32(std::round(v)); }

}  // namespace

std::string_view placement_word(LabelPlacement placement) {
  return placement == LabelPlacement::Above ? "above" : "inside";
}

FrameGeometry frame_geometry(const platform::Rect& bounds, double scale,
                             const platform::Rect& area) {
  FrameGeometry g;
  g.border = to_i32(std::ceil(2 * scale));
  g.strip = to_i32(std::ceil(18 * scale));
  const std::int64_t b = g.border, l = g.strip;
  // At scale 1.25 the border is 3 and the strip 23, so on a monitor whose top is 0 an area at y =
  // 26 still gets its label above, while one at y = 25 gets it inside.
  const bool above = std::int64_t{area.y} - b - l >= bounds.y;
  g.label = above ? LabelPlacement::Above : LabelPlacement::Inside;
  g.window = {to_i32(std::int64_t{area.x} - b), to_i32(std::int64_t{area.y} - b - (above ? l : 0)),
              to_i32(std::int64_t{area.width} + 2 * b),
              to_i32(std::int64_t{area.height} + 2 * b + (above ? l : 0))};
  return g;
}

std::vector<platform::Rect> frame_shape(const FrameGeometry& frame, const platform::Rect& area) {
  const std::int32_t b = frame.border;
  const std::int32_t w = frame.window.width;
  const std::int32_t h = frame.window.height;
  // Where the area starts inside the window.
  const std::int32_t top = frame.label == LabelPlacement::Above ? b + frame.strip : b;
  std::vector<platform::Rect> parts{
      {0, 0, w, top},  // the border's top, with the strip above it
      {0, top + area.height, w, h - top - area.height},  // the bottom
      {0, top, b, area.height},                          // the left
      {w - b, top, b, area.height},                      // the right
  };
  if (frame.label == LabelPlacement::Inside) {
    parts.push_back(
        {b, b, std::min(area.width, 4 * frame.strip), std::min(area.height, frame.strip)});
  }
  // An area without width or height yields empty sides or an empty tag, which are dropped here.
  std::erase_if(parts, [](const platform::Rect& r) { return r.width <= 0 || r.height <= 0; });
  return parts;
}

platform::Rect controls_geometry(const platform::Rect& work_area, double scale) {
  // On a work area 1920 wide at scale 1.25 the pill is 290 wide and starts 815 from the left edge.
  const std::int64_t width = rounded(232 * scale);
  return {to_i32(work_area.x + (std::int64_t{work_area.width} - width) / 2),
          to_i32(std::int64_t{work_area.y} + rounded(12 * scale)), static_cast<std::int32_t>(width),
          rounded(48 * scale)};
}

const platform::Monitor* monitor_holding(const std::vector<platform::Monitor>& monitors,
                                         const platform::Rect& recorded) {
  const std::int64_t cx = recorded.x + std::int64_t{recorded.width} / 2;
  const std::int64_t cy = recorded.y + std::int64_t{recorded.height} / 2;
  for (const auto& m : monitors) {
    const auto& r = m.bounds;
    // The right and bottom edges are exclusive, so a centre on the seam of two adjoining monitors
    // belongs to just one.
    if (r.x <= cx && cx < std::int64_t{r.x} + r.width && r.y <= cy &&
        cy < std::int64_t{r.y} + r.height) {
      return &m;
    }
  }
  return platform::primary_of(monitors);
}

}  // namespace lumaquill::video::recorder
