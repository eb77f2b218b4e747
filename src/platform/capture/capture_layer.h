#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

#include "platform/image/image.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {

// One top-level window as the window manager knows it.
struct WindowRecord {
  std::uint32_t id = 0;                 // the client window's X id
  std::string title;                    // UTF-8; empty when it cannot be read
  std::optional<std::string> app_name;  // nothing when the window does not say
  bool minimised = false;               // WM_STATE Iconic
  std::uint32_t width = 0;              // the client area; 0 when it cannot be read
  std::uint32_t height = 0;
  bool operator==(const WindowRecord&) const = default;
};

using WindowList = Result<std::vector<WindowRecord>>;

// Where a window's client area lies now.
struct WindowArea {
  Rect rect;              // root coordinates
  bool viewable = false;  // mapped, as are all its ancestors
  bool operator==(const WindowArea&) const = default;
};

// Captures on one display connection. Use a session from one thread at a time; give each
// worker a session of its own.
class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  // The open windows (WM_STATE Normal or Iconic), topmost first, without this process's own
  // windows and the desktop itself.
  virtual WindowList windows() = 0;
  // Where window `id`'s client area lies now, and whether it is shown.
  virtual Result<WindowArea> window_area(std::uint32_t id) = 0;
  // The screen's pixels inside `area` (root coordinates), as they are shown.
  virtual ImageResult grab_area(const Rect& area) = 0;
  // The client area of window `id`, whole even where other windows cover it. A window that is
  // not shown (minimised, hidden) has no content, which is an error, not an empty picture.
  virtual ImageResult grab_window(std::uint32_t id) = 0;
  // False once the connection broke; the owner then opens a new session.
  virtual bool usable() const = 0;
};

using SessionResult = Result<std::unique_ptr<CaptureSession>>;

class CaptureLayer {
 public:
  virtual ~CaptureLayer() = default;
  virtual SessionResult open_session() = 0;
};

// The X11 backend: EWMH window lists, MIT-SHM screen grabs and XComposite window contents.
std::unique_ptr<CaptureLayer> make_x11_capture_layer();

}  // namespace lumaquill::platform
