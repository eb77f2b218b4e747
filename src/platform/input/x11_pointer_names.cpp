/*
 * Turns X11 pointer facts into the program's own terms: core button numbers into input events,
 * cursor names into CSS style names. The test on a cursor's pixels yields the kind of flag that
 * the style lookup takes beside the name, and there the flag outranks the name. Nothing is kept
 * between calls but a constant table.
 */
#include "platform/input/x11_pointer_names.h"

#include <algorithm>
#include <vector>

namespace lumaquill::platform {
namespace {

struct StyleRow {
  const char* style;
  // No name stands in two rows, so the order of rows does not matter; were one repeated, the
  // earlier row would win.
  std::vector<std::string_view> names;
};

// Cursor themes name one shape several ways: the CSS name, the X cursor font's and older ones.
const StyleRow kStyles[] = {
    {"text", {"text", "xterm", "ibeam", "vertical-text"}},
    {"pointer", {"pointer", "hand", "hand1", "hand2", "pointing_hand"}},
    {"wait", {"wait", "watch"}},
    {"not-allowed", {"not-allowed", "crossed_circle", "circle", "no-drop", "forbidden"}},
    {"move", {"move", "fleur", "all-scroll", "size_all"}},
    {"ns-resize",
     {"ns-resize", "row-resize", "n-resize", "s-resize", "top_side", "bottom_side",
      "sb_v_double_arrow", "v_double_arrow", "size_ver"}},
    {"ew-resize",
     {"ew-resize", "col-resize", "e-resize", "w-resize", "left_side", "right_side",
      "sb_h_double_arrow", "h_double_arrow", "size_hor"}},
    {"nesw-resize",
     {"nesw-resize", "ne-resize", "sw-resize", "top_right_corner", "bottom_left_corner",
      "size_bdiag"}},
    {"nwse-resize",
     {"nwse-resize", "nw-resize", "se-resize", "top_left_corner", "bottom_right_corner",
      "size_fdiag"}},
};

}  // namespace

std::optional<InputEvent> x11_button_event(unsigned button, bool pressed) {
  switch (button) {
    case 1:
      return ButtonChange{"Left", pressed};
    case 2:
      return ButtonChange{"Middle", pressed};
    case 3:
      return ButtonChange{"Right", pressed};
    case 4:
    case 5:
    case 6:
    case 7: {
      if (!pressed) return std::nullopt;
      // Indexed by button - 4, so the entries must stay in button order: button 5 takes {0, -1},
      // button 6 {-1, 0}.
      const WheelTurn turns[] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
      return turns[button - 4];
    }
    default:
      if (button == 0) return std::nullopt;
      // Button 8 gives 8 - 7 = 1. Zero has to be turned away first, because the unsigned
      // subtraction would wrap.
      return ButtonChange{"Unknown(" + std::to_string(button - 7) + ")", pressed};
  }
}

std::string cursor_style_for(std::string_view cursor_name, bool transparent) {
  if (transparent) return "none";
  for (const StyleRow& row : kStyles) {
    if (std::find(row.names.begin(), row.names.end(), cursor_name) != row.names.end()) {
      return row.style;
    }
  }
  return "default";
}

bool cursor_is_transparent(std::span<const unsigned long> argb_pixels) {
  // Xlib-style pixels sit in unsigned longs that may be 64 bits wide, so the mask drops whatever
  // lies above the alpha byte.
  return std::all_of(argb_pixels.begin(), argb_pixels.end(),
                     [](unsigned long pixel) { return ((pixel >> 24) & 0xFF) == 0; });
}

}  // namespace lumaquill::platform
