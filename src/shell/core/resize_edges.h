#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace lumaquill::shell {

// How far in from a frameless window's border a press resizes instead of reaching the page.
inline constexpr int kResizeBorder = 5;
// How far from a corner a press on either edge takes the corner.
inline constexpr int kResizeCorner = 16;

// The edge or corner of a width x height window on which the point (x, y), in the window's
// own coordinates, lies: none inside the border or outside the window.
std::optional<GdkWindowEdge> resize_edge_at(int x, int y, int width, int height);

// The name of the cursor (for gdk_cursor_new_from_name) that shows a resize from `edge`.
const char* resize_cursor_name(GdkWindowEdge edge);

}  // namespace lumaquill::shell
