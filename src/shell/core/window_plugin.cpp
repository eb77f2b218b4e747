/*
 * Answers the page's window and monitor commands by comparing the command name against one chain
 * of branches. Monitor, window-list and cursor commands come first and depend on no window, apart
 * from the one asking for a window's current monitor. The rest read a label, look the window up in
 * the app and then act on it or report on it. Sizes and positions sent by the page pass through a
 * converter that turns logical units into physical pixels. Results go back through the call's
 * resolver, and the returned bool tells the caller whether the command was taken.
 */
#include <gdk/gdk.h>

#include <cmath>

#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"

namespace lumaquill::shell {
namespace {

nlohmann::json rect_json(const platform::Rect& r) {
  return {{"position", {{"x", r.x}, {"y", r.y}}},
          {"size", {{"width", r.width}, {"height", r.height}}}};
}

nlohmann::json monitor_json(const platform::Monitor& m) {
  nlohmann::json j = rect_json(m.bounds);
  // A monitor without a name is reported as null, not as an empty string.
  j["name"] = m.name.empty() ? nlohmann::json() : nlohmann::json(m.name);
  j["scaleFactor"] = m.scale;
  j["workArea"] = rect_json(m.work_area);
  return j;
}

// The right and bottom edges are outside, so monitors placed side by side share no pixel: with x 0
// and width 1920, 1919 is inside and 1920 belongs to the neighbour. A rectangle of zero width or
// height contains nothing.
bool contains(const platform::Rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// {"Logical": {a, b}} or {"Physical": {a, b}}, read as physical pixels of a window of `scale`.
struct Units {
  // The two keys to read, in the order of the resulting pair: width and height for a size, x and y
  // for a position. Only the pointers are kept, so the strings must outlive this object; the
  // caller passes literals.
  const char* a;
  const char* b;
  double scale;

  // With scale 1.5, a logical size of 800 by 600 becomes 1200 by 900, while the same numbers given
  // as physical stay as they are.
  Result<std::pair<int, int>> operator()(const nlohmann::json& value) const {
    auto pair = [this](const nlohmann::json& v) {
      std::pair<double, double> out;
      return MemberReader(v).read(a, out.first).read(b, out.second).result(out);
    };
    std::optional<std::pair<double, double>> physical, logical;
    MemberReader members(value);
    if (auto read =
            members.read("Physical", physical, pair).read("Logical", logical, pair).result();
        !read) {
      return Error{std::move(read).error()};
    }
    // Equal means both keys are present or neither is; both cases are refused, as the unit would
    // be ambiguous or unknown.
    if (physical.has_value() == logical.has_value()) {
      return Error{"expected a map with the single key `Physical` or `Logical`"};
    }
    const double f = physical ? 1.0 : scale;
    const auto [x, y] = physical ? *physical : *logical;
    // Rounds to the nearest pixel, halves away from zero: 101 at scale 1.5 is 151.5 and becomes
    // 152, where a plain cast would give 151.
    return std::pair<int, int>{static_cast<int>(std::lround(x * f)),
                               static_cast<int>(std::lround(y * f))};
  }
};

}  // namespace

// True means the command was dealt with, including by a rejection or a failed argument read; false
// means the name matched no branch and nothing was resolved here.
bool handle_window_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  App& app = call.app;
  if (c == "get_all_windows") {
    nlohmann::json labels = nlohmann::json::array();
    for (Window* w : app.windows()) labels.push_back(w->label());
    call.resolver.resolve(labels);
    return true;
  }
  if (c == "primary_monitor" || c == "available_monitors" || c == "monitor_from_point" ||
      c == "current_monitor") {
    auto listed = app.platform().monitors->monitors();
    if (!listed) {
      call.resolver.reject(listed.error());
      return true;
    }
    const auto& monitors = (*listed);
    if (c == "available_monitors") {
      nlohmann::json out = nlohmann::json::array();
      for (const auto& m : monitors) out.push_back(monitor_json(m));
      call.resolver.resolve(out);
      return true;
    }
    const platform::Monitor* found = nullptr;
    if (c == "primary_monitor") {
      found = platform::primary_of(monitors);
    } else {
      // Both remaining lookups reduce to one point: the one given, or the centre of the labelled
      // window.
      int x = 0, y = 0;
      if (c == "monitor_from_point") {
        double px = 0, py = 0;
        if (!read_arg(call, "x", px) || !read_arg(call, "y", py)) return true;
        x = static_cast<int>(std::lround(px));
        y = static_cast<int>(std::lround(py));
      } else {
        std::string label;
        if (!read_arg(call, "label", label)) return true;
        Window* w = app.window(label);
        if (w == nullptr) {
          call.resolver.reject("window not found");
          return true;
        }
        const WindowGeometry g = w->geometry();
        // The centre decides for a window that straddles monitors: x 1800 and width 400 give 2000,
        // which lies on a second monitor starting at 1920.
        x = g.x + g.width / 2;
        y = g.y + g.height / 2;
      }
      // The loop doesn't stop at a match, so where monitors overlap the last one listed wins. A
      // point on no monitor leaves the result null, which the page receives as JSON null.
      for (const auto& m : monitors) {
        if (contains(m.bounds, x, y)) found = &m;
      }
    }
    call.resolver.resolve(found != nullptr ? monitor_json(*found) : nlohmann::json());
    return true;
  }
  if (c == "cursor_position") {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    call.resolver.resolve({{"x", x}, {"y", y}});
    return true;
  }

  // From here on a command needs the label of an existing window, and this is checked before the
  // name is compared, so an unknown name with an unknown label is rejected instead of returning
  // false.
  std::string label;
  if (!read_arg(call, "label", label)) return true;
  Window* w = app.window(label);
  if (w == nullptr) {
    call.resolver.reject("window not found");
    return true;
  }
  const WindowSpec& spec = w->spec();
  // Read once, before the command acts, so the branches below work with the geometry as it was on
  // arrival.
  const WindowGeometry g = w->geometry();
  auto done = [&](nlohmann::json value = nullptr) { call.resolver.resolve(std::move(value)); };

  if (c == "minimize") {
    w->minimize();
  } else if (c == "unminimize") {
    w->unminimize();
  } else if (c == "maximize") {
    w->maximize();
  } else if (c == "unmaximize") {
    w->unmaximize();
  } else if (c == "internal_toggle_maximize") {
    // A window that may not be resized or maximised is left alone, and the call still resolves
    // with null.
    if (spec.resizable && spec.maximizable) {
      if (w->is_maximized()) {
        w->unmaximize();
      } else {
        w->maximize();
      }
    }
  } else if (c == "show") {
    w->show();
  } else if (c == "hide") {
    w->hide();
  } else if (c == "set_focus") {
    w->set_focus();
  } else if (c == "close") {
    // A close request: the close rules decide what happens. Answer first, as the window may go.
    done();
    w->request_close();
    return true;
  } else if (c == "start_dragging") {
    w->begin_drag();
  } else if (c == "set_fullscreen") {
    bool value = false;
    if (!read_arg(call, "value", value)) return true;
    w->set_fullscreen(value);
  } else if (c == "center") {
    auto listed = app.platform().monitors->monitors();
    if (auto* list = (listed ? &*listed : nullptr)) {
      // The primary monitor is only the fallback; one that contains the window's centre replaces
      // it. If the monitors can't be listed, the window stays where it is and the call still
      // resolves.
      const platform::Monitor* target = platform::primary_of(*list);
      for (const auto& m : *list) {
        if (contains(m.bounds, g.x + g.width / 2, g.y + g.height / 2)) target = &m;
      }
      if (target != nullptr) {
        const auto& r = target->work_area;
        w->center_on(r.x, r.y, r.width, r.height);
      }
    }
  } else if (c == "set_size" || c == "set_position") {
    const bool size = c == "set_size";
    std::pair<int, int> value;
    // Logical values are converted with this window's own scale factor, read at the time of the
    // call.
    const Units units{size ? "width" : "x", size ? "height" : "y", w->scale_factor()};
    if (!read_arg(call, "value", value, units)) return true;
    if (size) {
      w->set_size(value.first, value.second);
    } else {
      w->set_position(value.first, value.second);
    }
  } else if (c == "is_maximized") {
    // The comma expression answers first and then returns true. Queries must leave here, because
    // falling through to the final done() would resolve the call a second time with null.
    return done(w->is_maximized()), true;
  } else if (c == "is_minimized") {
    return done(w->is_minimized()), true;
  } else if (c == "is_visible") {
    return done(w->is_visible()), true;
  } else if (c == "is_focused") {
    return done(w->is_focused()), true;
  } else if (c == "is_fullscreen") {
    return done(w->is_fullscreen()), true;
  } else if (c == "is_decorated") {
    return done(spec.decorations), true;
  } else if (c == "is_resizable") {
    return done(spec.resizable), true;
  } else if (c == "is_always_on_top") {
    return done(spec.always_on_top), true;
  } else if (c == "is_closable") {
    return done(spec.closable), true;
  } else if (c == "is_maximizable") {
    return done(spec.maximizable), true;
  } else if (c == "is_minimizable") {
    return done(spec.minimizable), true;
  } else if (c == "is_enabled") {
    return done(true), true;
  } else if (c == "title") {
    return done(spec.title), true;
  } else if (c == "theme") {
    return done("dark"), true;
  } else if (c == "scale_factor") {
    return done(w->scale_factor()), true;
  } else if (c == "outer_position" || c == "inner_position") {
    return done({{"x", g.x}, {"y", g.y}}), true;  // frameless: outer and inner agree
  } else if (c == "outer_size" || c == "inner_size") {
    return done({{"width", g.width}, {"height", g.height}}), true;
  } else {
    return false;
  }
  // Reached by the commands that act without producing a value; the page gets null as the sign of
  // completion.
  done();
  return true;
}

}  // namespace lumaquill::shell
