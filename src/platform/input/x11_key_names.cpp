#include "platform/input/x11_key_names.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <cstdio>
#include <utility>

namespace lumaquill::platform {
namespace {

struct NamedKey {
  unsigned long keysym;
  const char* name;
};

// The keypad's keys without Num Lock are the keys they stand for, as on other systems.
constexpr NamedKey kNamedKeys[] = {
    {XK_BackSpace, "Backspace"},
    {XK_Tab, "Tab"},
    {XK_ISO_Left_Tab, "Tab"},
    {XK_Return, "Enter"},
    {XK_KP_Enter, "Enter"},
    {XK_Shift_L, "Shift"},
    {XK_Shift_R, "Shift"},
    {XK_Control_L, "Ctrl"},
    {XK_Control_R, "Ctrl"},
    {XK_Alt_L, "Alt"},
    {XK_Alt_R, "Alt"},
    {XK_Meta_L, "Alt"},
    {XK_Meta_R, "Alt"},
    {XK_ISO_Level3_Shift, "Alt"},
    {XK_Pause, "Pause"},
    {XK_Break, "Pause"},
    {XK_Caps_Lock, "Caps"},
    {XK_Escape, "Esc"},
    {XK_space, "Space"},
    {XK_Prior, "PgUp"},
    {XK_KP_Prior, "PgUp"},
    {XK_Next, "PgDn"},
    {XK_KP_Next, "PgDn"},
    {XK_End, "End"},
    {XK_KP_End, "End"},
    {XK_Home, "Home"},
    {XK_KP_Home, "Home"},
    {XK_Left, "Left"},
    {XK_KP_Left, "Left"},
    {XK_Up, "Up"},
    {XK_KP_Up, "Up"},
    {XK_Right, "Right"},
    {XK_KP_Right, "Right"},
    {XK_Down, "Down"},
    {XK_KP_Down, "Down"},
    {XK_Print, "PrtSc"},
    {XK_Sys_Req, "PrtSc"},
    {XK_Insert, "Ins"},
    {XK_KP_Insert, "Ins"},
    {XK_Delete, "Del"},
    {XK_KP_Delete, "Del"},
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
};

struct CodedKey {
  unsigned long keysym;
  unsigned virtual_key;
};

constexpr CodedKey kCodedKeys[] = {
    {XK_Clear, 0x0C},
    {XK_KP_Begin, 0x0C},
    {XK_Select, 0x29},
    {XK_Execute, 0x2B},
    {XK_Help, 0x2F},
    {XK_Menu, 0x5D},
    {XF86XK_Sleep, 0x5F},
    {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},
    {XF86XK_Back, 0xA6},
    {XF86XK_Forward, 0xA7},
    {XF86XK_Refresh, 0xA8},
    {XF86XK_Stop, 0xA9},
    {XF86XK_Search, 0xAA},
    {XF86XK_Favorites, 0xAB},
    {XF86XK_HomePage, 0xAC},
    {XF86XK_AudioMute, 0xAD},
    {XF86XK_AudioLowerVolume, 0xAE},
    {XF86XK_AudioRaiseVolume, 0xAF},
    {XF86XK_AudioNext, 0xB0},
    {XF86XK_AudioPrev, 0xB1},
    {XF86XK_AudioStop, 0xB2},
    {XF86XK_AudioPlay, 0xB3},
    {XF86XK_AudioPause, 0xB3},
    {XF86XK_Mail, 0xB4},
    {XF86XK_AudioMedia, 0xB5},
    {XF86XK_MyComputer, 0xB6},
    {XF86XK_Calculator, 0xB7},
    {XK_less, 0xE2},  // the extra key beside left Shift on ISO keyboards
};

std::string coded(unsigned code) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "VK_%02X", code & 0xFF);
  return text.data();
}

}  // namespace

std::string x11_key_name(unsigned long keysym, unsigned keycode) {
  if (keysym >= XK_a && keysym <= XK_z) return std::string(1, char('A' + (keysym - XK_a)));
  if (keysym >= XK_A && keysym <= XK_Z) return std::string(1, char('A' + (keysym - XK_A)));
  if (keysym >= XK_0 && keysym <= XK_9) return std::string(1, char('0' + (keysym - XK_0)));
  if (keysym >= XK_F1 && keysym <= XK_F12) return "F" + std::to_string(keysym - XK_F1 + 1);
  if (keysym >= XK_F13 && keysym <= XK_F24) return coded(0x7C + unsigned(keysym - XK_F13));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return coded(0x60 + unsigned(keysym - XK_KP_0));
  for (const NamedKey& key : kNamedKeys) {
    if (key.keysym == keysym) return key.name;
  }
  for (const CodedKey& key : kCodedKeys) {
    if (key.keysym == keysym) return coded(key.virtual_key);
  }
  return coded(keycode);
}

bool key_names_match(std::string_view a, std::string_view b) {
  const auto one_of = [&](std::string_view x, std::string_view y) {
    return (a == x && b == y) || (a == y && b == x);
  };
  return one_of("Win", "Meta") || one_of("Ctrl", "Control") || a == b;
}

std::vector<std::string> HeldModifiers::on_key(std::string_view key, bool pressed) {
  const std::pair<const char*, bool*> flags[] = {
      {"Control", &ctrl_}, {"Shift", &shift_}, {"Alt", &alt_}, {"Meta", &meta_}};
  bool* own = nullptr;
  for (const auto& [name, flag] : flags) {
    if (key_names_match(key, name)) own = flag;
  }
  if (own && pressed) *own = true;
  std::vector<std::string> listed;
  for (const auto& [name, flag] : flags) {
    if (*flag && !key_names_match(key, name)) listed.emplace_back(name);
  }
  if (own && !pressed) *own = false;
  return listed;
}

}  // namespace lumaquill::platform
