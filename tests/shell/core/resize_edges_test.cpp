#include "shell/core/resize_edges.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumaquill::shell {
namespace {

struct Case {
  int x, y, width, height;
  std::optional<GdkWindowEdge> want;
};

TEST(ResizeEdges, BorderPixelsNameTheirEdgeAndCornersReachAlongBothEdges) {
  const auto none = std::nullopt;
  const Case cases[] = {
      // The four edges, at their outermost and innermost pixel.
      {0, 40, 100, 80, GDK_WINDOW_EDGE_WEST},
      {4, 40, 100, 80, GDK_WINDOW_EDGE_WEST},
      {99, 40, 100, 80, GDK_WINDOW_EDGE_EAST},
      {95, 40, 100, 80, GDK_WINDOW_EDGE_EAST},
      {50, 0, 100, 80, GDK_WINDOW_EDGE_NORTH},
      {50, 79, 100, 80, GDK_WINDOW_EDGE_SOUTH},
      // Just inside the border, the middle, and outside: the page's.
      {5, 40, 100, 80, none},
      {94, 40, 100, 80, none},
      {50, 5, 100, 80, none},
      {50, 74, 100, 80, none},
      {50, 40, 100, 80, none},
      {-1, 40, 100, 80, none},
      {100, 40, 100, 80, none},
      {50, 80, 100, 80, none},
      // Corners: the corner pixel, and up to 16 pixels along either edge from it.
      {0, 0, 100, 80, GDK_WINDOW_EDGE_NORTH_WEST},
      {2, 15, 100, 80, GDK_WINDOW_EDGE_NORTH_WEST},
      {15, 2, 100, 80, GDK_WINDOW_EDGE_NORTH_WEST},
      {16, 2, 100, 80, GDK_WINDOW_EDGE_NORTH},
      {2, 16, 100, 80, GDK_WINDOW_EDGE_WEST},
      {99, 0, 100, 80, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, 79, 100, 80, GDK_WINDOW_EDGE_SOUTH_WEST},
      {99, 79, 100, 80, GDK_WINDOW_EDGE_SOUTH_EAST},
      {84, 77, 100, 80, GDK_WINDOW_EDGE_SOUTH_EAST},
      {97, 64, 100, 80, GDK_WINDOW_EDGE_SOUTH_EAST},
      // A window narrower than both borders: the nearer side.
      {1, 1, 6, 6, GDK_WINDOW_EDGE_NORTH_WEST},
      {4, 4, 6, 6, GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resize_edge_at(c.x, c.y, c.width, c.height), c.want)
        << "(" << c.x << ", " << c.y << ") in " << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace lumaquill::shell
