/*
 * Asks the X server for its monitors and fills in what RandR does not tell: the work area, the
 * scale and, if need be, a primary monitor. The connection is opened on the first call, kept for
 * later ones and closed with the layer; a mutex serialises its use. Work area and scale are read
 * once per call and applied to each monitor, so all of them share one scale. A successful answer
 * holds at least one monitor, since the whole screen stands in when RandR lists none.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/decimal_text.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {
namespace {

// The desktop's work area (_NET_WORKAREA of the first desktop), when a window manager sets one.
std::optional<Rect> desktop_work_area(Display* dpy, Window root) {
  // True means the atom is not created: if no client has ever named it, no work area can have been
  // set.
  Atom prop = XInternAtom(dpy, "_NET_WORKAREA", True);
  if (prop == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Reads four 32-bit items from offset 0: x, y, width and height of the first desktop.
  if (XGetWindowProperty(dpy, root, prop, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<Rect> out;
  if (format == 32 && count >= 4) {
    // Format-32 properties come back as longs.
    const auto* v = reinterpret_cast<const long*>(data);
    out = Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
               static_cast<int>(v[3])};
  }
  // Reached whatever the format was, so a property of an unexpected shape is freed too.
  XFree(data);
  return out;
}

// The work area spans the whole desktop, so each monitor gets its share: bounds {1920, 0, 1920,
// 1080} and work area {0, 27, 3840, 1053} give {1920, 27, 1920, 1053}.
Rect intersect(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width);
  const int y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return a;  // the work area misses this monitor: use all of it
  return {x0, y0, x1 - x0, y1 - y0};
}

// Xft.dpi / 96, the scale desktops set for high-density screens.
double display_scale(Display* dpy) {
  const char* resources = XResourceManagerString(dpy);
  if (resources == nullptr) return 1.0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) return 1.0;
  double scale = 1.0;
  char* type = nullptr;
  XrmValue value;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    std::string_view text(value.addr);
    const auto first = text.find_first_not_of(" \t");
    // For a blank value first is npos, so the min removes the whole text; below, npos + 1 wraps to
    // 0 and the view stays empty.
    text.remove_prefix(std::min(first, text.size()));
    text = text.substr(0, text.find_last_not_of(" \t\n") + 1);
    const double dpi = parse_decimal(text).value_or(0);
    // "144" gives 1.5. Text that does not parse counts as 0 and leaves the scale at 1.
    if (dpi > 0) scale = dpi / 96.0;
  }
  // The value points into the database, so this has to come after the text is parsed.
  XrmDestroyDatabase(db);
  return scale;
}

class X11MonitorLayer final : public MonitorLayer {
 public:
  MonitorList monitors() override {
    std::lock_guard lock(mutex_);
    // A failed open leaves the pointer null, so the next call tries again.
    if (dpy_ == nullptr) dpy_ = XOpenDisplay(nullptr);
    if (dpy_ == nullptr) return Error{std::string("cannot open the X display")};
    const Window root = DefaultRootWindow(dpy_);
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(dpy_, root, True, &count);
    std::vector<Monitor> out;
    const auto work = desktop_work_area(dpy_, root);
    const double scale = display_scale(dpy_);
    for (int i = 0; i < count; ++i) {
      Monitor m;
      // A monitor whose atom has no readable name is still listed, with an empty name.
      if (char* name = XGetAtomName(dpy_, info[i].name)) {
        m.name = name;
        XFree(name);
      }
      m.primary = info[i].primary != 0;
      m.bounds = {info[i].x, info[i].y, info[i].width, info[i].height};
      m.work_area = work ? intersect(m.bounds, *work) : m.bounds;
      m.scale = scale;
      out.push_back(std::move(m));
    }
    if (info != nullptr) XRRFreeMonitors(info);
    if (out.empty()) {
      // No RandR monitors: the whole screen is one.
      const int screen = DefaultScreen(dpy_);
      Monitor m;
      m.name = "screen";
      m.primary = true;
      m.bounds = {0, 0, DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen)};
      m.work_area = work ? intersect(m.bounds, *work) : m.bounds;
      m.scale = scale;
      out.push_back(m);
    }
    // RandR may flag no monitor as primary; the first then takes the flag, as in the virtual
    // layout.
    if (std::none_of(out.begin(), out.end(), [](const Monitor& m) { return m.primary; })) {
      out.front().primary = true;
    }
    return out;
  }

  ~X11MonitorLayer() override {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

 private:
  std::mutex mutex_;
  Display* dpy_ = nullptr;
};

}  // namespace

std::unique_ptr<MonitorLayer> make_x11_monitor_layer() {
  return std::make_unique<X11MonitorLayer>();
}

}  // namespace lumaquill::platform
