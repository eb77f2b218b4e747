#include "platform/capture/window_properties.h"

#include <algorithm>
#include <array>

namespace lumaquill::platform {

std::string window_title(const WindowProperties& p) {
  // Toolkits that set both keep them alike, but some set _NET_WM_NAME empty (or of a type that
  // gives nothing) and the real title in WM_NAME.
  if (p.net_wm_name) {
    std::string title = text_property_to_utf8(*p.net_wm_name, p.net_wm_name_type);
    if (!title.empty()) return title;
  }
  if (p.wm_name) return text_property_to_utf8(*p.wm_name, p.wm_name_type);
  return {};
}

std::optional<std::string> window_app_name(const WindowProperties& p) {
  if (!p.wm_class) return std::nullopt;
  const std::string& both = *p.wm_class;
  const std::size_t nul = both.find('\0');
  const std::string instance = both.substr(0, nul);
  std::string klass;
  if (nul != std::string::npos) {
    klass = both.substr(nul + 1);
    klass = klass.substr(0, klass.find('\0'));
  }
  if (!klass.empty()) return klass;
  if (!instance.empty()) return instance;
  return std::nullopt;
}

bool window_is_open(const WindowProperties& p) {
  return p.wm_state && (*p.wm_state == kNormalState || *p.wm_state == kIconicState);
}

bool window_is_enumerated(const WindowProperties& p, std::uint32_t own_pid) {
  if (p.pid && *p.pid == own_pid) return false;
  static constexpr std::array<std::string_view, 10> kHelpers = {
      "_NET_WM_WINDOW_TYPE_TOOLBAR",       "_NET_WM_WINDOW_TYPE_MENU",
      "_NET_WM_WINDOW_TYPE_UTILITY",       "_NET_WM_WINDOW_TYPE_SPLASH",
      "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
      "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_NOTIFICATION",
      "_NET_WM_WINDOW_TYPE_COMBO",         "_NET_WM_WINDOW_TYPE_DND"};
  // The first type the window names is the one it wants; later ones are fallbacks.
  if (p.window_types.empty()) return true;
  const std::string& type = p.window_types.front();
  // The desktop and panels are part of the screen, not windows a person would pick.
  if (type == "_NET_WM_WINDOW_TYPE_DESKTOP" || type == "_NET_WM_WINDOW_TYPE_DOCK") return false;
  if (std::find(kHelpers.begin(), kHelpers.end(), type) != kHelpers.end()) {
    return !window_title(p).empty();
  }
  return true;
}

}  // namespace lumaquill::platform
