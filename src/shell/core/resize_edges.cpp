#include "shell/core/resize_edges.h"

namespace lumaquill::shell {
namespace {

// Whether the position `p` in a span of `length` lies in the `zone` pixels at its start or at
// its end; in a span too short for both zones, the nearer end.
struct Sides {
  bool start = false, end = false;
};
Sides sides(int p, int length, int zone) {
  Sides s{p < zone, p >= length - zone};
  if (s.start && s.end) {
    s.end = 2 * p >= length;
    s.start = !s.end;
  }
  return s;
}

}  // namespace

std::optional<GdkWindowEdge> resize_edge_at(int x, int y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const Sides h = sides(x, width, kResizeBorder), v = sides(y, height, kResizeBorder);
  if (!h.start && !h.end && !v.start && !v.end) return std::nullopt;
  // On an edge, near a corner: the corner.
  const Sides hc = sides(x, width, kResizeCorner), vc = sides(y, height, kResizeCorner);
  const bool on_vertical_edge = h.start || h.end, on_horizontal_edge = v.start || v.end;
  const bool west = h.start || (on_horizontal_edge && hc.start);
  const bool east = h.end || (on_horizontal_edge && hc.end);
  const bool north = v.start || (on_vertical_edge && vc.start);
  const bool south = v.end || (on_vertical_edge && vc.end);
  if (north)
    return west ? GDK_WINDOW_EDGE_NORTH_WEST
                : (east ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH);
  if (south)
    return west ? GDK_WINDOW_EDGE_SOUTH_WEST
                : (east ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH);
  return west ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

const char* resize_cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
  }
  return "default";
}

}  // namespace lumaquill::shell
