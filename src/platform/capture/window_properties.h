#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/capture/text_property.h"

namespace lumaquill::platform {

// The raw properties of a client window that decide how it is listed.
struct WindowProperties {
  std::optional<std::string> net_wm_name;  // _NET_WM_NAME as stored
  TextEncoding net_wm_name_type = TextEncoding::kUtf8;
  std::optional<std::string> wm_name;  // WM_NAME as stored
  TextEncoding wm_name_type = TextEncoding::kUtf8;
  std::optional<std::string> wm_class;    // "instance\0class\0"
  std::optional<std::uint32_t> wm_state;  // the first word of WM_STATE
  std::optional<std::uint32_t> pid;       // _NET_WM_PID
  std::vector<std::string> window_types;  // _NET_WM_WINDOW_TYPE atom names, most wanted first
};

// ICCCM WM_STATE values.
inline constexpr std::uint32_t kWithdrawnState = 0;
inline constexpr std::uint32_t kNormalState = 1;
inline constexpr std::uint32_t kIconicState = 3;

// _NET_WM_NAME when it holds text, else WM_NAME, each decoded by its type into UTF-8; empty when
// neither has any.
std::string window_title(const WindowProperties& p);

// The class part of WM_CLASS ("Firefox" of "Navigator\0Firefox\0"), else its instance part;
// nothing when the window has no WM_CLASS.
std::optional<std::string> window_app_name(const WindowProperties& p);

// Open = the window manager has it Normal or Iconic (a minimised window is unmapped, so the map
// state cannot tell).
bool window_is_open(const WindowProperties& p);

// Whether the window is offered at all: not one of this process's own windows, not the desktop
// or a dock (a panel), and helper windows (tool bars, menus, splash screens, tooltips) only when
// they have a title.
bool window_is_enumerated(const WindowProperties& p, std::uint32_t own_pid);

}  // namespace lumaquill::platform
