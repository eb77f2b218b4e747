/*
 * Checks the translation of raw X pointer data into what the program reports: button numbers into
 * button or wheel events, cursor names into style names, and cursor pixels into a
 * transparent-or-not answer. The functions under test need no display, so tables of inputs are
 * enough. The transparency answer is the kind of flag that the style lookup takes beside the name.
 */
#include "platform/input/x11_pointer_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumaquill::platform {
namespace {

// Buttons 4 to 7 are wheel directions, and a notch arrives as a press and a release. Only the
// press makes an event, or each notch would count twice. From 8 upwards the number in the name is
// the button less 7, so 9 becomes "Unknown(2)". Button 0 gives nothing.
TEST(X11PointerNames, ButtonsAreButtonsOrWheelNotches) {
  struct Case {
    unsigned button;
    bool pressed;
    std::optional<InputEvent> event;
  };
  const std::vector<Case> cases{
      {1, true, ButtonChange{"Left", true}},
      {1, false, ButtonChange{"Left", false}},
      {2, true, ButtonChange{"Middle", true}},
      {3, false, ButtonChange{"Right", false}},
      {4, true, WheelTurn{0, 1}},
      {5, true, WheelTurn{0, -1}},
      {6, true, WheelTurn{-1, 0}},
      {7, true, WheelTurn{1, 0}},
      {4, false, std::nullopt},
      {7, false, std::nullopt},
      {8, true, ButtonChange{"Unknown(1)", true}},
      {9, false, ButtonChange{"Unknown(2)", false}},
      {10, true, ButtonChange{"Unknown(3)", true}},
      {0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x11_button_event(c.button, c.pressed), c.event)
        << "button " << c.button << (c.pressed ? " down" : " up");
  }
}

// Transparency wins over the name: "xterm" is "text" when visible but "none" when transparent.
// Names without a style of their own, the empty one included, fall back to "default".
TEST(X11PointerNames, CursorNamesGiveTheirStyles) {
  struct Case {
    const char* name;
    bool transparent;
    const char* style;
  };
  const std::vector<Case> cases{
      {"xterm", false, "text"},
      {"text", false, "text"},
      {"hand2", false, "pointer"},
      {"pointer", false, "pointer"},
      {"watch", false, "wait"},
      {"not-allowed", false, "not-allowed"},
      {"crossed_circle", false, "not-allowed"},
      {"fleur", false, "move"},
      {"sb_v_double_arrow", false, "ns-resize"},
      {"bottom_side", false, "ns-resize"},
      {"sb_h_double_arrow", false, "ew-resize"},
      {"right_side", false, "ew-resize"},
      {"top_right_corner", false, "nesw-resize"},
      {"bottom_left_corner", false, "nesw-resize"},
      {"top_left_corner", false, "nwse-resize"},
      {"bottom_right_corner", false, "nwse-resize"},
      {"left_ptr", false, "default"},
      {"progress", false, "default"},
      {"", false, "default"},  // an application's own cursor
      {"xterm", true, "none"},
      {"", true, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursor_style_for(c.name, c.transparent), c.style) << "\"" << c.name << "\"";
  }
}

// Alpha is the top byte of each pixel. 0x00FFFFFF is clear despite its white colour bits, while
// alpha 1 in a single pixel is enough to make the cursor visible. An image with no pixels counts
// as transparent.
TEST(X11PointerNames, OnlyAnImageWithNoOpaquePixelIsTransparent) {
  const std::vector<unsigned long> clear{0x00FFFFFF, 0x00000000};
  const std::vector<unsigned long> faint{0x00000000, 0x01000000};
  EXPECT_TRUE(cursor_is_transparent({}));
  EXPECT_TRUE(cursor_is_transparent(clear));
  EXPECT_FALSE(cursor_is_transparent(faint));
}

}  // namespace
}  // namespace lumaquill::platform
