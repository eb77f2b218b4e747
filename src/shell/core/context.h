#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/bridge/permissions.h"
#include "shell/web/embedded_asset_set.h"

namespace lumaquill::shell {

// One window the shell creates at start, in logical pixels. Absent optionals keep the shell's
// defaults; the same keys are accepted for windows created at run time.
struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // a path inside the embedded assets, optionally with a query
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> x;
  std::optional<double> y;
  bool resizable = true;
  bool visible = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  std::optional<bool> devtools;
  bool create = true;
  bool transparent = false;
  bool decorations = true;
  bool center = false;
  bool focus = true;
  bool focusable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
  // Placed by the program alone, outside the window manager (X11 override-redirect): no
  // taskbar entry, no frame, exactly where it is put. Not for windows the user moves.
  bool override_redirect = false;
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
  std::string text() const;
  // Parses "MAJOR.MINOR.PATCH" (no pre-release or build part); nothing when malformed.
  static std::optional<SemanticVersion> parse(std::string_view text);
  auto operator<=>(const SemanticVersion&) const = default;
};

struct AppPackageInfo {
  std::string name;
  SemanticVersion version;
};

struct SecurityConfig {
  std::string content_security_policy;
  bool dangerous_disable_asset_csp_modification = false;  // the asset server may add hashes
  std::vector<std::string> asset_protocol_scope;          // path patterns; "**" = any path
  std::vector<std::string> asset_protocol_deny;  // paths never served, after canonicalising
};

struct BuiltInConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  SecurityConfig security;
};

inline constexpr int kDefaultIconSize = 32;

// Everything the shell is built from; read-only once built.
struct AppContext {
  BuiltInConfig config;
  AppPackageInfo package_info;
  EmbeddedAssetSet assets;
  std::array<std::uint8_t, kDefaultIconSize * kDefaultIconSize * 4> default_window_icon{};
  PermissionTable permissions;
};

}  // namespace lumaquill::shell
