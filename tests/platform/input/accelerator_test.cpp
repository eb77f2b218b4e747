#include "platform/input/accelerator.h"

#include <gtest/gtest.h>

namespace lumaquill::platform {
namespace {

constexpr std::uint8_t C = kModControl, A = kModAlt, S = kModShift, W = kModSuper;

TEST(AcceleratorTest, AcceptedForms) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    const char* keysym;
  } cases[] = {
      // The store's defaults.
      {"CommandOrControl+Shift+S", C | S, "s"},
      {"PrintScreen", 0, "Print"},
      {"Shift+PrintScreen", S, "Print"},
      {"CommandOrControl+PrintScreen", C, "Print"},
      {"Shift+F9", S, "F9"},
      {"Shift+Escape", S, "Escape"},
      {"CommandOrControl+Shift+C", C | S, "c"},
      // Every spelling of the modifiers, in any order and case.
      {"CmdOrCtrl+A", C, "a"},
      {"Control+A", C, "a"},
      {"ctrl+a", C, "a"},
      {"Alt+Shift+Super+Z", A | S | W, "z"},
      {"Meta+1", W, "1"},
      {"Command+1", W, "1"},
      {"shift+control+f12", C | S, "F12"},
      {"SHIFT+ESCAPE", S, "Escape"},
      // Keys as the settings page writes them.
      {"Alt+Space", A, "space"},
      {"Enter", 0, "Return"},
      {"Shift+Tab", S, "Tab"},
      {"Backspace", 0, "BackSpace"},
      {"Delete", 0, "Delete"},
      {"Insert", 0, "Insert"},
      {"Home", 0, "Home"},
      {"End", 0, "End"},
      {"PageUp", 0, "Prior"},
      {"PageDown", 0, "Next"},
      {"ArrowUp", 0, "Up"},
      {"ArrowDown", 0, "Down"},
      {"Left", 0, "Left"},
      {"Right", 0, "Right"},
      {"F1", 0, "F1"},
      {"F24", 0, "F24"},
      {"Shift+1", S, "1"},
      {"Pause", 0, "Pause"},
      {"ContextMenu", 0, "Menu"},
      {"AudioVolumeUp", 0, "XF86AudioRaiseVolume"},
      // Punctuation as a character: the page keeps the web view's key, shifted or not.
      {"CommandOrControl+-", C, "minus"},
      {"Shift+_", S, "underscore"},
      {"CommandOrControl+=", C, "equal"},
      {"Alt+,", A, "comma"},
      {"Alt+.", A, "period"},
      {"Alt+/", A, "slash"},
      {"Shift+?", S, "question"},
      {"Alt+;", A, "semicolon"},
      {"Shift+:", S, "colon"},
      {"Alt+'", A, "apostrophe"},
      {"Shift+\"", S, "quotedbl"},
      {"Alt+[", A, "bracketleft"},
      {"Alt+]", A, "bracketright"},
      {"Shift+{", S, "braceleft"},
      {"Alt+\\", A, "backslash"},
      {"Shift+|", S, "bar"},
      {"Alt+`", A, "grave"},
      {"Shift+~", S, "asciitilde"},
      // ... and by key-code name.
      {"Ctrl+Minus", C, "minus"},
      {"Ctrl+Equal", C, "equal"},
      {"Ctrl+Comma", C, "comma"},
      {"Ctrl+Period", C, "period"},
      {"Ctrl+Slash", C, "slash"},
      {"Ctrl+Semicolon", C, "semicolon"},
      {"Ctrl+Quote", C, "apostrophe"},
      {"Ctrl+BracketLeft", C, "bracketleft"},
      {"Ctrl+BracketRight", C, "bracketright"},
      {"Ctrl+Backslash", C, "backslash"},
      {"Ctrl+Backquote", C, "grave"},
      {"Ctrl+KeyQ", C, "q"},
      {"Ctrl+Digit7", C, "7"},
      {"Numpad0", 0, "KP_0"},
      {"Numpad9", 0, "KP_9"},
      {"NumpadAdd", 0, "KP_Add"},
      {"NumpadEnter", 0, "KP_Enter"},
      // The "+" key, only as the last part.
      {"+", 0, "plus"},
      {"Shift++", S, "plus"},
      {"Ctrl+Alt++", C | A, "plus"},
      {"Ctrl+Plus", C, "plus"},
  };
  for (const Case& c : cases) {
    const auto a = parse_accelerator(c.text);
    ASSERT_TRUE(a.has_value()) << c.text;
    EXPECT_EQ(*a, (Accelerator{c.modifiers, c.keysym})) << c.text;
  }
}

TEST(AcceleratorTest, RefusedForms) {
  for (const char* text : {
           "",                  // nothing
           "Shift",             // a modifier alone
           "Ctrl+Shift",        // modifiers only
           "A+B",               // two keys
           "Shift+A+B",         // two keys after a modifier
           "Shift+",            // trailing "+"
           "+A",                // leading "+"
           "++",                // "+" after an empty modifier
           "Ctrl+++",           // an empty part before the "+" key
           "Shift++A",          // an empty part
           "Shift+Shift+A",     // a modifier twice
           "Ctrl+CmdOrCtrl+A",  // the same modifier under two names
           "Hyper+A",           // unknown modifier
           "Shift+Nope",        // unknown key
           "F0",
           "F25",
           "F01",           // outside F1-F24
           "Numpad10",      // outside the numpad digits
           "Shift+ ",       // a blank (the page writes "Space")
           "Shift+é",       // not a key name here
           "Shift+Dead",    // the web view's dead key
           "Unidentified",  // the web view's unknown key
           " Shift+A",      // no blanks around parts
           "Shift +A",
       }) {
    EXPECT_FALSE(parse_accelerator(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace lumaquill::platform
