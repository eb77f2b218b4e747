/*
 * Checks how X keysyms become key names, how names from two vocabularies are matched, and how held
 * modifiers are tracked from one key event to the next. The first two are plain lookups, tested by
 * table. The tracker keeps state, so it is fed whole sequences of presses and releases. Keys come
 * in under names such as "Ctrl" and "Win", while the modifier lists say "Control" and "Meta".
 */
#include "platform/input/x11_key_names.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaquill::platform {
namespace {

TEST(X11KeyNames, EveryKeyHasItsName) {
  struct Case {
    unsigned long keysym;
    std::string name;
  };
  std::vector<Case> cases{
      {XK_BackSpace, "Backspace"},
      {XK_Tab, "Tab"},
      {XK_Return, "Enter"},
      {XK_Shift_L, "Shift"},
      {XK_Shift_R, "Shift"},
      {XK_Control_L, "Ctrl"},
      {XK_Control_R, "Ctrl"},
      {XK_Alt_L, "Alt"},
      {XK_Alt_R, "Alt"},
      {XK_ISO_Level3_Shift, "Alt"},
      {XK_Pause, "Pause"},
      {XK_Caps_Lock, "Caps"},
      {XK_Escape, "Esc"},
      {XK_space, "Space"},
      {XK_Prior, "PgUp"},
      {XK_Next, "PgDn"},
      {XK_End, "End"},
      {XK_Home, "Home"},
      {XK_Left, "Left"},
      {XK_Up, "Up"},
      {XK_Right, "Right"},
      {XK_Down, "Down"},
      {XK_Print, "PrtSc"},
      {XK_Insert, "Ins"},
      {XK_Delete, "Del"},
      {XK_Super_L, "Win"},
      {XK_Super_R, "Win"},
      {XK_Scroll_Lock, "ScrLk"},
      {XK_semicolon, ";"},
      {XK_equal, "="},
      {XK_comma, ","},
      {XK_minus, "-"},
      {XK_period, "."},
      {XK_slash, "/"},
      {XK_grave, "`"},
      {XK_bracketleft, "["},
      {XK_backslash, "\\"},
      {XK_bracketright, "]"},
      {XK_apostrophe, "'"},
      // Unnamed keys by their virtual-key code: keypad digits, the menu key, keypad 5.
      {XK_KP_0, "VK_60"},
      {XK_KP_9, "VK_69"},
      {XK_Menu, "VK_5D"},
      {XK_KP_Begin, "VK_0C"},
      {XK_F13, "VK_7C"},
      {XK_F24, "VK_87"},
      // The keypad without Num Lock is the keys it stands for.
      {XK_KP_Insert, "Ins"},
      {XK_KP_Enter, "Enter"},
  };
  // Digit, letter and function keysyms run in unbroken order, so an offset reaches each one: XK_0
  // + 7 is the key "7".
  for (unsigned i = 0; i < 10; ++i) cases.push_back({XK_0 + i, std::string(1, char('0' + i))});
  for (unsigned i = 0; i < 26; ++i) {
    // The first level is the small letter; the name is the capital either way.
    cases.push_back({XK_a + i, std::string(1, char('A' + i))});
    cases.push_back({XK_A + i, std::string(1, char('A' + i))});
  }
  // Names stop at F12; the table above expects F13 and F24 as virtual-key codes.
  for (unsigned i = 0; i < 12; ++i) cases.push_back({XK_F1 + i, "F" + std::to_string(i + 1)});
  // The keycode 0x40 would show up as "VK_40", which no case expects, so a keysym that falls
  // through to its keycode fails here.
  for (const Case& c : cases) {
    EXPECT_EQ(x11_key_name(c.keysym, 0x40), c.name) << "keysym 0x" << std::hex << c.keysym;
  }
}

// The keycode is written as two capital hex digits with a leading zero, so 0x09 gives "VK_09" and
// not "VK_9".
TEST(X11KeyNames, AKeyWithNoCodeOfItsOwnTakesItsKeycode) {
  EXPECT_EQ(x11_key_name(XK_Hyper_L, 0x42), "VK_42");
  EXPECT_EQ(x11_key_name(0, 0x09), "VK_09");  // no keysym at all
  EXPECT_EQ(x11_key_name(XK_eacute, 0xFF), "VK_FF");
}

// Only the pairs Win/Meta and Ctrl/Control cross over, in both directions. Other names must be
// equal to the letter: case counts, and so does a trailing blank.
TEST(X11KeyNames, ModifierNamesMatchTheirKeys) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  };
  const std::vector<Case> cases{
      {"Win", "Meta", true},     {"Meta", "Win", true},    {"Ctrl", "Control", true},
      {"Control", "Ctrl", true}, {"Shift", "Shift", true}, {"A", "A", true},
      {"Win", "Control", false}, {"Alt", "Alt ", false},   {"a", "A", false},
      {"Ctrl", "Meta", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
  }
}

// Each event first updates the held set, then lists the held modifiers without the event's own
// key. The order is fixed as Control, Shift, Alt, Meta, however they were pressed: after Alt, Win,
// Shift, the press of Ctrl lists Shift, Alt, Meta.
TEST(X11KeyNames, KeyEventsListTheHeldModifiersButNeverTheKeyItself) {
  struct Step {
    const char* key;
    bool pressed;
    std::vector<std::string> modifiers;
  };
  using M = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // Left and right keys share one name and are held as one state, not counted, so the first
  // release clears it even if the other key is still down. Repeated presses and stray releases are
  // harmless.
  const std::vector<Case> cases{
      {"Shift+A",
       {{"Shift", true, {}},
        {"A", true, {"Shift"}},
        {"A", false, {"Shift"}},
        {"Shift", false, {}}}},
      {"Ctrl, Shift, S",
       {{"Ctrl", true, {}},
        {"Shift", true, {"Control"}},
        {"S", true, {"Control", "Shift"}},
        {"S", false, {"Control", "Shift"}},
        {"Ctrl", false, {"Shift"}},
        {"Shift", false, {}}}},
      {"the Windows key never lists Meta for itself",
       {{"Win", true, {}},
        {"E", true, {"Meta"}},
        {"Win", true, {}},
        {"Win", false, {}},
        {"E", false, {}}}},
      {"all four, in their order",
       {{"Alt", true, {}},
        {"Win", true, {"Alt"}},
        {"Shift", true, {"Alt", "Meta"}},
        {"Ctrl", true, {"Shift", "Alt", "Meta"}},
        {"X", true, M{"Control", "Shift", "Alt", "Meta"}}}},
      {"both Shifts held, one let go: Shift is up",
       {{"Shift", true, {}}, {"Shift", true, {}}, {"Shift", false, {}}, {"A", true, {}}}},
      {"a release without its press", {{"Alt", false, {}}, {"Tab", true, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh tracker, because some sequences end with modifiers still down.
    HeldModifiers held;
    for (const Step& step : c.steps) {
      // The call changes the tracker, so it must run exactly once per step and in order.
      EXPECT_EQ(held.on_key(step.key, step.pressed), step.modifiers)
          << step.key << (step.pressed ? " down" : " up");
    }
  }
}

}  // namespace
}  // namespace lumaquill::platform
