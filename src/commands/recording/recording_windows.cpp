#include "commands/recording/recording_windows.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"
#include "video/recorder/recording_window_placement.h"

namespace lumaquill::commands::recording {

using namespace std::chrono_literals;
using platform::Monitor;
using platform::Rect;
using video::recorder::FrameGeometry;

namespace {

constexpr const char* kFrame = "record_overlay";
constexpr const char* kControls = "record_controls";

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// Both windows: frameless, see-through, above the rest, out of the window manager's hands (no
// taskbar entry, no shadow, exactly where they are put), never taking the focus, and hidden
// until they are placed.
shell::WindowSpec recording_window(std::string label, std::string url) {
  shell::WindowSpec spec;
  spec.label = std::move(label);
  spec.url = std::move(url);
  spec.visible = false;
  spec.decorations = false;
  spec.transparent = true;
  spec.always_on_top = true;
  spec.resizable = false;
  spec.focus = false;
  spec.skip_taskbar = true;
  spec.shadow = false;
  spec.override_redirect = true;
  return spec;
}

// X11 cannot keep a window out of another client's picture of the screen: the windows can be
// seen in the recording.
void exclude_from_capture(shell::Window&) {
  log()->warn("[rec-frame] could not exclude frame from capture: not supported on X11");
}

// Destroying is immediate in this shell, so the label is free at once.
void remove_leftover(shell::App& app, const char* label) {
  if (auto* window = app.window(label)) window->destroy();
}

std::vector<Monitor> monitors_of(shell::App& app) {
  auto listed = app.platform().monitors->monitors();
  return listed ? *std::move(listed) : std::vector<Monitor>{};
}

void place(shell::Window& window, const Rect& at) {
  window.set_position(at.x, at.y);
  window.set_size(at.width, at.height);
}

}  // namespace

struct RecordingWindows::Session {
  std::stop_token ended;
  bool confirmed = false;
  Rect frame;

  // A recording that has ended gets no window made or placed; its stop removed what was made.
  bool over(std::string_view what) const {
    if (!ended.stop_requested()) return false;
    log()->info("{} the recording has ended: its window is not made or placed", what);
    return true;
  }
};

void RecordingWindows::open(const platform::ResolvedTarget& target, std::stop_token ended) {
  if (app_.web_context() == nullptr) return;  // a run without a display has no windows
  auto session = std::make_shared<Session>();
  session->ended = std::move(ended);
  app_.run_on_main([this, session, target] {
    current_ = session;
    if (target.kind == platform::ResolvedTarget::Kind::Area) open_frame(session, target.rect);
    open_controls(session, target.rect);
  });
}

void RecordingWindows::confirm() {
  app_.run_on_main([this] {
    if (!current_ || current_->ended.stop_requested()) return;
    current_->confirmed = true;
    if (auto* window = app_.window(kControls)) window->show();
  });
}

void RecordingWindows::close() {
  app_.run_on_main([this] {
    current_.reset();
    // Destroyed outright: a close request would only hide them.
    for (const char* label : {kFrame, kControls}) remove_leftover(app_, label);
  });
}

void RecordingWindows::open_frame(const std::shared_ptr<Session>& session, Rect area) {
  if (session->over("[rec-frame]")) return;
  remove_leftover(app_, kFrame);
  const auto monitors = monitors_of(app_);
  const Monitor* monitor = video::recorder::monitor_holding(monitors, area);
  if (monitor == nullptr) {
    log()->warn("[rec-frame] no monitor for the area at ({},{})", area.x, area.y);
    return;
  }
  const FrameGeometry g = video::recorder::frame_geometry(monitor->bounds, monitor->scale, area);
  const std::string word(video::recorder::placement_word(g.label));
  // The page draws the border and the strip at the lengths the window was shaped for, in the
  // monitor's pixels: its own pixel ratio need not be the monitor's scale (X11 gives views a
  // whole-number one).
  auto built = app_.create_window(recording_window(
      kFrame, "index.html?overlay=true&label=" + word + "&border=" + std::to_string(g.border) +
                  "&strip=" + std::to_string(g.strip)));
  if (!built) {
    log()->error("[rec-frame] failed to create frame window: {}", built.error());
    return;
  }
  shell::Window& window = **built;
  window.set_ignore_cursor_events(true);  // clicks reach whatever lies below
  // Without a compositing manager a see-through window is black where it is not drawn on:
  // the window is made of its border and strip only, never over the recorded pixels.
  std::vector<shell::Window::ShapeRect> parts;
  for (const Rect& r : video::recorder::frame_shape(g, area)) {
    parts.push_back({r.x, r.y, r.width, r.height});
  }
  window.set_shape(parts);
  exclude_from_capture(window);
  session->frame = g.window;
  place(window, g.window);
  log()->info("[rec-frame] area {}x{} at ({},{}) on monitor {} (scale {}), label {}", area.width,
              area.height, area.x, area.y, monitor - monitors.data(), monitor->scale, word);
  app_.run_on_main_after(300ms, [this, session] { place_frame(session, 2); });
}

// Placed again as it is shown, and once more a little later, as the window system may still
// have been settling the first placement.
void RecordingWindows::place_frame(const std::shared_ptr<Session>& session, int round) {
  if (session->over("[rec-frame]")) return;
  auto* window = app_.window(kFrame);
  if (window == nullptr) return;
  place(*window, session->frame);
  if (round == 2) {
    window->show();
    app_.run_on_main_after(150ms, [this, session] { place_frame(session, 3); });
  }
}

void RecordingWindows::open_controls(const std::shared_ptr<Session>& session, Rect recorded) {
  if (session->over("[rec-controls]")) return;
  remove_leftover(app_, kControls);
  const auto monitors = monitors_of(app_);
  const Monitor* monitor = video::recorder::monitor_holding(monitors, recorded);
  if (monitor == nullptr) return;  // no monitor at all: no pill, and nothing to say
  const Rect at = video::recorder::controls_geometry(monitor->work_area, monitor->scale);
  auto spec = recording_window(kControls, "index.html?record_controls=true");
  spec.width = 232;
  spec.height = 48;
  auto built = app_.create_window(std::move(spec));
  if (!built) {
    log()->error("[rec-controls] failed to create controls window: {}", built.error());
    return;
  }
  shell::Window& window = **built;
  exclude_from_capture(window);
  // In physical pixels at the monitor's scale, the size the centring assumed.
  place(window, at);
  // A confirm that came first has nothing more to show it.
  if (session->confirmed) window.show();
}

}  // namespace lumaquill::commands::recording
