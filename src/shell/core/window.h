#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glib_ptr.h"
#include "base/result.h"
#include "shell/core/context.h"
#include "shell/core/ready_wait.h"

struct _GAsyncResult;
struct _GObject;
struct _GdkCursor;
struct _GtkWidget;
struct _WebKitWebView;

namespace lumaquill::shell {

class App;

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels, outer frame
};

// One native window holding one web view. Lives on the main thread; every method must be
// called there.
class Window {
 public:
  Window(App& app, WindowSpec spec);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return spec_.label; }
  const WindowSpec& spec() const { return spec_; }

  void show();
  // Shows the window once its page has said that its UI is in place (or that it failed), or
  // once the page has given no sign of getting on for a few seconds (ready_wait.h): its first
  // frame is then the whole UI rather than the page's loading steps. Any other show or hide
  // meanwhile ends the wait.
  void show_when_ready();
  // A sign that the page is getting on with its start (it asked for a file, reached a stage):
  // the wait for it counts again from here.
  void page_stirred(std::string_view what);
  // Whether the window is hidden until its page is ready (show_when_ready).
  bool awaiting_page() const { return awaiting_page_; }
  // Loads the window's page unless it has been asked for already (showing does it too).
  void load_page();
  void hide();
  void set_focus();
  void minimize();
  void unminimize();
  void maximize();
  void unmaximize();
  bool is_visible() const;
  bool is_maximized() const;
  bool is_minimized() const;
  bool is_focused() const;
  double scale_factor() const;
  WindowGeometry geometry() const;
  // The geometry the window has when it is neither maximised nor full screen.
  WindowGeometry normal_geometry() const;
  void set_position(int x, int y);       // physical
  void set_size(int width, int height);  // physical, inner
  // Lets pointer events through to whatever lies below (an empty input shape), or takes them
  // again.
  void set_ignore_cursor_events(bool ignore);
  // The window is only these parts of itself (physical pixels, relative to its top-left
  // corner): what lies outside them is not covered at all, with or without a compositing
  // manager. An empty list gives the whole window back.
  struct ShapeRect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  void set_shape(const std::vector<ShapeRect>& parts);
  // Asks the window to close: the window-event handlers decide (hide, exit, or let it go).
  void request_close();
  // Moves the window with the pointer from the button press the page saw, once the pointer
  // has moved a few pixels with the button held; a press released before that stays a click,
  // so a double click reaches the page.
  void begin_drag();
  void set_fullscreen(bool on);
  bool is_fullscreen() const { return fullscreen_; }
  void center_on(int x, int y, int width, int height);  // physical monitor rectangle
  void destroy();
  std::uint64_t x11_id() const;

  // Runs `script` as the body of an async function in the page; the callback gets the
  // JSON-encoded result.
  void evaluate(const std::string& script, std::function<void(Result<std::string> json)> done);
  // Writes what the web view shows as a PNG file.
  void snapshot_png(const std::string& path, std::function<void(Result<void>)> done);
  // Fire and forget.
  void run_script(const std::string& script);
  // Whether the page's web process has ended and the page has not been loaded again; scripts
  // for it are dropped meanwhile.
  bool page_lost() const { return page_lost_; }
  // Loads the page again after its web process ended.
  void reload_lost_page();

  // The facts the test channel reports.
  nlohmann::json describe() const;

  _GtkWidget* gtk_window() const { return window_; }
  _WebKitWebView* web_view() const { return view_; }

 private:
  friend struct WindowSignals;
  void build();
  void load_url();
  // The page's word on its start-up (the `lqPage` message): "stage <name>", "ready", "failed"
  // or "painted".
  void page_says(std::string_view what);
  // Shows the window if its wait is over; otherwise looks again when it is due.
  void look_at_wait(std::uint64_t wait, bool settled = false);
  void end_wait_and_show(std::string_view why);
  // One look at whether the page answers; it schedules the next.
  void watch_page();
  struct PageAnswer {
    App* app;
    std::string label;
    std::uint64_t number;
  };
  static void on_page_answer(_GObject* source, _GAsyncResult* result, void* data);

  App& app_;
  WindowSpec spec_;
  _GtkWidget* window_ = nullptr;
  _WebKitWebView* view_ = nullptr;
  bool maximized_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool page_lost_ = false;
  bool page_requested_ = false;
  bool awaiting_page_ = false;
  std::uint64_t page_wait_ = 0;  // the current wait's number; older ones are void
  std::optional<ReadyWait> ready_wait_;
  // Why the window made at start-up was shown: "ready", "failed start", "page silent",
  // "longest wait", "load failed", "page lost"; empty when it was not waiting for its page.
  std::string shown_for_;
  // The unanswered question to the page: when it was asked, and its number.
  std::optional<std::chrono::steady_clock::time_point> ping_since_;
  std::optional<std::chrono::steady_clock::time_point> last_watch_;
  std::uint64_t ping_number_ = 0;
  std::optional<WindowGeometry> normal_;
  struct Press {
    unsigned button = 0;
    int x_root = 0, y_root = 0;
    std::uint32_t time = 0;
    bool held = false;
  } last_press_;
  struct Pointer {
    int x_root = 0, y_root = 0;
    std::uint32_t time = 0;
  } last_motion_;
  bool move_pending_ = false;  // the page asked for a move; it starts when the pointer moves
  // Frameless windows: the resize cursor shown at an edge, and the page's cursor it covers.
  const char* edge_cursor_ = nullptr;
  GObjectPtr<_GdkCursor> page_cursor_;
};

}  // namespace lumaquill::shell
