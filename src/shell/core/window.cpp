#include "shell/core/window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "base/decimal_text.h"
#include "base/glib_ptr.h"
#include "base/test_env.h"
#include "shell/bridge/bootstrap_script.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"
#include "shell/core/resize_edges.h"

namespace lumaquill::shell {
namespace {

constexpr std::string_view kAppOrigin = "lumaquill://localhost/";
// How long a window made at start-up stays hidden for a page that gives no sign of getting on
// (no load step, request or stage of its start): such a page is stuck, and its window shows
// what it has. A busy machine slows every step but leaves none silent this long.
constexpr std::chrono::milliseconds kReadyQuiet{5000};
// However the page gets on, its window shows this long after the wait began.
constexpr std::chrono::milliseconds kReadyLongest{30000};
// The longest a page's process may stay without answering the engine's pings before it is
// ended and its pages load again. Far past any task of ours: the page's own work is cut in
// frames and workers, so a page silent this long is stuck for good (the engine's media player
// deadlocks its thread against a streaming thread now and then on a busy machine).
constexpr std::chrono::milliseconds kUnresponsiveLimit{30000};

auto log() { return logger("lumaquill::shell::window"); }

// Tests shorten a limit; only a whole number of milliseconds counts.
std::chrono::milliseconds test_limit(const char* name, std::chrono::milliseconds normal) {
  if (const auto text = test_env(name)) {
    const auto value = parse_decimal(*text);
    if (value && *value >= 1 && *value <= 600000 && *value == static_cast<long>(*value)) {
      return std::chrono::milliseconds{static_cast<long>(*value)};
    }
  }
  return normal;
}

std::chrono::milliseconds unresponsive_limit() {
  return test_limit("LQ_TEST_UNRESPONSIVE_LIMIT_MS", kUnresponsiveLimit);
}

const char* load_step(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      return "the load's start";
    case WEBKIT_LOAD_REDIRECTED:
      return "a redirect";
    case WEBKIT_LOAD_COMMITTED:
      return "the load's commit";
    case WEBKIT_LOAD_FINISHED:
      return "the load's end";
  }
  return "a load step";
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<Window*>(self)->request_close();
  return TRUE;  // the close rules decide; GTK never destroys on its own
}

// Transparent windows clear to fully transparent so that only the page paints.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

// A window the user cannot resize is pinned by its size hints, minimum equal to maximum. GTK's
// own fixed windows keep at least their content's natural size, which for a web view is the
// page it already shows: they could grow but never shrink.
void pin_size(GtkWindow* w, int width, int height) {
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(w, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

std::string url_for(const std::string& url) {
  std::string_view path = url;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kAppOrigin) + std::string(path);
}

}  // namespace

struct WindowSignals {
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<Window*>(self);
    w->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    w->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (w->maximized_ || w->fullscreen_) show_edge_cursor(*w, nullptr);  // no edges now
    return FALSE;
  }
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (!w->maximized_ && !w->fullscreen_) w->normal_ = w->geometry();
    return FALSE;
  }
  // Resizable frameless windows take presses at their border as resizes, as a frame would.
  static std::optional<GdkWindowEdge> edge_under(const Window& w, GdkWindow* from, double x,
                                                 double y) {
    GtkWindow* gtk = GTK_WINDOW(w.window_);
    if (!w.spec_.resizable || gtk_window_get_decorated(gtk) || w.maximized_ || w.fullscreen_) {
      return std::nullopt;
    }
    GdkWindow* top = gtk_widget_get_window(w.window_);
    for (; from != nullptr && from != top; from = gdk_window_get_parent(from)) {
      gdk_window_coords_to_parent(from, x, y, &x, &y);
    }
    if (from == nullptr) return std::nullopt;
    return resize_edge_at(static_cast<int>(x), static_cast<int>(y), gdk_window_get_width(top),
                          gdk_window_get_height(top));
  }
  // Shows the named cursor over the page, or with nullptr gives the page its cursor back.
  static void show_edge_cursor(Window& w, const char* name) {
    if (name == w.edge_cursor_ || w.view_ == nullptr) return;
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w.view_));
    if (target == nullptr) return;
    if (w.edge_cursor_ == nullptr) {
      GdkCursor* page = gdk_window_get_cursor(target);
      w.page_cursor_.reset(page != nullptr ? GDK_CURSOR(g_object_ref(page)) : nullptr);
    }
    if (name != nullptr) {
      const GObjectPtr<GdkCursor> cursor(
          gdk_cursor_new_from_name(gdk_window_get_display(target), name));
      gdk_window_set_cursor(target, cursor.get());
    } else {
      gdk_window_set_cursor(target, w.page_cursor_.get());
      w.page_cursor_.reset();
    }
    w.edge_cursor_ = name;
  }
  static void start_move(Window& w, std::uint32_t time) {
    // The window system takes the pointer: the release never reaches the view.
    w.move_pending_ = false;
    w.last_press_.held = false;
    gtk_window_begin_move_drag(GTK_WINDOW(w.window_), static_cast<int>(w.last_press_.button),
                               w.last_press_.x_root, w.last_press_.y_root, time);
  }
  static bool moved_past_threshold(const Window& w) {
    return gtk_drag_check_threshold(w.window_, w.last_press_.x_root, w.last_press_.y_root,
                                    w.last_motion_.x_root, w.last_motion_.y_root);
  }

  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (event->button == GDK_BUTTON_PRIMARY) {
      if (auto edge = edge_under(*w, event->window, event->x, event->y)) {
        if (event->type == GDK_BUTTON_PRESS) {
          gtk_window_begin_resize_drag(
              GTK_WINDOW(w->window_), *edge, static_cast<int>(event->button),
              static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time);
        }
        return TRUE;  // the border is the frame's, not the page's
      }
    }
    if (event->type == GDK_BUTTON_PRESS) {
      w->move_pending_ = false;
      w->last_press_ = {event->button, static_cast<int>(event->x_root),
                        static_cast<int>(event->y_root), event->time, true};
      w->last_motion_ = {w->last_press_.x_root, w->last_press_.y_root, event->time};
    }
    return FALSE;  // the page still gets the press
  }
  static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (event->button == w->last_press_.button) {
      w->last_press_.held = false;
      w->move_pending_ = false;
    }
    return FALSE;
  }
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* w = static_cast<Window*>(self);
    const unsigned button = w->last_press_.button;
    if (w->last_press_.held && button >= 1 && button <= 5 &&
        (event->state & (GDK_BUTTON1_MASK << (button - 1))) == 0) {
      w->last_press_.held = false;  // released where the view did not see it
      w->move_pending_ = false;
    }
    if (w->last_press_.held) {
      w->last_motion_ = {static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                         event->time};
      if (w->move_pending_ && moved_past_threshold(*w)) {
        start_move(*w, event->time);
        return TRUE;
      }
      return FALSE;  // a press the page began (a selection, a slider) keeps its cursor
    }
    const auto edge = edge_under(*w, event->window, event->x, event->y);
    show_edge_cursor(*w, edge ? resize_cursor_name(*edge) : nullptr);
    // At the border the page sees no motion, so it cannot put its own cursor back.
    return edge ? TRUE : FALSE;
  }
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    WindowEvent e{WindowEventKind::Focused};
    w->app_.dispatch_window_event(*w, e);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    WindowEvent e{WindowEventKind::Unfocused};
    w->app_.dispatch_window_event(*w, e);
    return FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<Window*>(self);
    if (w->view_ != nullptr) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view_), w);
    }
    w->window_ = nullptr;
    w->view_ = nullptr;
    WindowEvent e{WindowEventKind::Destroyed};
    w->app_.dispatch_window_event(*w, e);
    w->app_.forget_window(w);  // deletes w
  }
  // Every view of the ended process hears this; the app reloads them together.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
    auto* w = static_cast<Window*>(self);
    w->page_lost_ = true;
    w->end_wait_and_show("page lost");
    w->app_.page_lost(
        *w, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageLossReason::OutOfMemory
            : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? PageLossReason::Terminated
                                                               : PageLossReason::Crashed);
  }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* w = static_cast<Window*>(self);
    // A page that starts loading again has dropped its listeners.
    if (event == WEBKIT_LOAD_STARTED) w->app_.events().forget_webview(w->label());
    w->page_stirred(load_step(event));
  }
  // A page that cannot load will never say it is ready: the window shows what there is.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    static_cast<Window*>(self)->end_wait_and_show("load failed");
    return FALSE;
  }
  static void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self) {
    const GCharPtr text{jsc_value_to_string(webkit_javascript_result_get_js_value(result))};
    if (text) static_cast<Window*>(self)->page_says(text.get());
  }
  // Pages may not open windows of their own; windows come from the core or the window API.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
};

Window::Window(App& app, WindowSpec spec) : app_(app), spec_(std::move(spec)) { build(); }

Window::~Window() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
      g_signal_handlers_disconnect_by_data(view_, this);
    }
    gtk_widget_destroy(window_);
  }
}

void Window::build() {
  window_ = gtk_window_new(spec_.override_redirect ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, spec_.title.c_str());
  gtk_window_set_role(w, spec_.label.c_str());
  gtk_window_set_default_size(w, static_cast<int>(spec_.width), static_cast<int>(spec_.height));
  if (!spec_.resizable) {
    pin_size(w, static_cast<int>(spec_.width), static_cast<int>(spec_.height));
  } else if (spec_.min_width || spec_.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(spec_.min_width.value_or(1));
    geometry.min_height = static_cast<int>(spec_.min_height.value_or(1));
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_keep_above(w, spec_.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, spec_.skip_taskbar);
  gtk_window_set_skip_pager_hint(w, spec_.skip_taskbar);
  gtk_window_set_decorated(w, spec_.decorations);
  gtk_window_set_focus_on_map(w, spec_.focus);
  gtk_window_set_accept_focus(w, spec_.focusable);
  gtk_window_set_deletable(w, spec_.closable);
  if (spec_.x && spec_.y)
    gtk_window_move(w, static_cast<int>(*spec_.x), static_cast<int>(*spec_.y));
  if (spec_.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);

  if (spec_.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), nullptr);
  }

  const GObjectPtr<WebKitUserContentManager> owned_content(webkit_user_content_manager_new());
  WebKitUserContentManager* content = owned_content.get();
  const std::string script = bootstrap_script(spec_.label, spec_.label, app_.invoke_key(),
                                              app_.media_base_for(spec_.label));
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  // The page's word on its start-up (show_when_ready): it only ever shows this window sooner.
  webkit_user_content_manager_register_script_message_handler(content, "lqPage");
  g_signal_connect(content, "script-message-received::lqPage",
                   G_CALLBACK(WindowSignals::on_page_message), this);

  const GObjectPtr<WebKitSettings> owned_settings(webkit_settings_new());
  WebKitSettings* settings = owned_settings.get();
  webkit_settings_set_enable_developer_extras(settings, spec_.devtools.value_or(false));
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // Related to a living view, so that all windows share one web process. A related view takes
  // the other's web context but keeps its own content manager (this window's bootstrap and
  // label) and settings.
  // A view takes either a context or a related view (WebKit refuses both).
  if (WebKitWebView* related = app_.any_web_view()) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", content, "settings", settings,
                                         nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                         "user-content-manager", content, "settings", settings,
                                         nullptr));
  }
  if (spec_.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(WindowSignals::on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(WindowSignals::on_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(WindowSignals::on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(WindowSignals::on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(WindowSignals::on_focus_out), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(WindowSignals::on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(WindowSignals::on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(WindowSignals::on_load_failed), this);
  g_signal_connect(view_, "create", G_CALLBACK(WindowSignals::on_create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(WindowSignals::on_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(WindowSignals::on_release), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(WindowSignals::on_motion), this);

  gtk_widget_show(GTK_WIDGET(view_));
  // Hidden windows still get their native window so they exist for the window system.
  gtk_widget_realize(window_);
  if (spec_.maximized) gtk_window_maximize(w);
  app_.window_created(*this);  // saved state applies before the window is first shown
  // A hidden window made at start-up loads its page once the visible one has drawn its UI, so
  // the two do not compete in the shared web process; showing it loads it at once.
  if (spec_.visible || !app_.defer_hidden_page(label())) load_page();
  watch_page();
  // A visible window made at start-up shows once its page has its UI in place, so that the
  // page's loading steps (the static shell, the UI's styles and faces) never reach the screen.
  if (spec_.visible) {
    if (app_.starting_up()) {
      show_when_ready();
    } else {
      show();
    }
  }
}

void Window::show_when_ready() {
  if (window_ == nullptr) return;
  awaiting_page_ = true;
  ready_wait_.emplace(std::chrono::steady_clock::now(),
                      test_limit("LQ_TEST_READY_QUIET_MS", kReadyQuiet), kReadyLongest);
  ++page_wait_;
  load_page();
  look_at_wait(page_wait_);
}

void Window::page_stirred(std::string_view what) {
  if (awaiting_page_ && ready_wait_) ready_wait_->heard(std::chrono::steady_clock::now(), what);
}

namespace {
struct WaitLook {
  App* app;
  std::string label;
  std::uint64_t wait;
};
}  // namespace

// Looks whether the wait is over when it is due; a sign heard meanwhile puts that off. A wait
// found over is looked at once more after everything else the loop has ready (the page's
// messages among them), so a core that was itself held up never reads the page as silent.
void Window::look_at_wait(std::uint64_t wait, bool settled) {
  if (!awaiting_page_ || !ready_wait_ || wait != page_wait_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!ready_wait_->over(now)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(ready_wait_->due() - now);
    app_.run_on_main_after(left, [&app = app_, label = label(), wait] {
      if (Window* w = app.window(label)) w->look_at_wait(wait);
    });
    return;
  }
  if (!settled) {
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
          const std::unique_ptr<WaitLook> look(static_cast<WaitLook*>(data));
          if (Window* w = look->app->window(look->label)) w->look_at_wait(look->wait, true);
          return G_SOURCE_REMOVE;
        },
        new WaitLook{&app_, label(), wait}, nullptr);
    return;
  }
  const bool longest = ready_wait_->at_longest(now);
  if (longest) {
    log()->warn("the page of {} was not ready in {} ms; its window shows what the page has",
                label(), kReadyLongest.count());
  } else {
    log()->warn(
        "the page of {} gave no sign of getting on after {}; its window shows what the "
        "page has",
        label(), ready_wait_->last_sign());
  }
  end_wait_and_show(longest ? "longest wait" : "page silent");
}

void Window::end_wait_and_show(std::string_view why) {
  if (!awaiting_page_) return;
  shown_for_ = why;
  show();
}

void Window::page_says(std::string_view what) {
  constexpr std::string_view kStage = "stage ";
  if (what == "ready") {
    end_wait_and_show("ready");
  } else if (what == "failed") {
    end_wait_and_show("failed start");
  } else if (what == "painted") {
    app_.page_painted(*this);
  } else if (what.starts_with(kStage)) {
    page_stirred(what.substr(kStage.size()));
  }
}

void Window::load_page() {
  if (page_requested_) return;
  load_url();
}

void Window::load_url() {
  page_requested_ = true;
  webkit_web_view_load_uri(view_, url_for(spec_.url).c_str());
}

// The page's thread is asked for a trivial answer now and then; one that gives none within the
// limit is stuck, and its process is ended so that the pages load again.
void Window::watch_page() {
  const std::chrono::milliseconds limit = unresponsive_limit();
  const auto now = std::chrono::steady_clock::now();
  // A look far later than it was due means the core's own loop stood still, and with it the
  // page's answer: the silence counts again from now.
  if (ping_since_ && last_watch_ && now - *last_watch_ > limit / 2) ping_since_ = now;
  last_watch_ = now;
  if (view_ != nullptr && !page_lost_ && page_requested_) {
    if (!ping_since_) {
      ping_since_ = now;
      auto* token = new PageAnswer{&app_, label(), ++ping_number_};
      webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, nullptr,
                                          &Window::on_page_answer, token);
    } else if (const auto silent = now - *ping_since_; silent >= limit) {
      ping_since_.reset();
      log()->error("the page of {} has not answered for {} ms; its web process is ended", label(),
                   std::chrono::duration_cast<std::chrono::milliseconds>(silent).count());
      // Every view of the process hears that it ended and loads its page again.
      webkit_web_view_terminate_web_process(view_);
    }
  }
  app_.run_on_main_after(limit / 4, [&app = app_, label = label()] {
    if (Window* w = app.window(label)) w->watch_page();
  });
}

void Window::on_page_answer(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PageAnswer> answer{static_cast<PageAnswer*>(data)};
  GError* error = nullptr;
  const GObjectPtr<JSCValue> value{
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)};
  const GErrorPtr owned_error{error};
  // An error is an answer too: the page went away or was replaced.
  Window* w = answer->app->window(answer->label);
  if (w != nullptr && w->ping_number_ == answer->number) w->ping_since_.reset();
}

void Window::reload_lost_page() {
  if (view_ == nullptr) return;
  page_lost_ = false;
  // The page where it was (a route, a query), or the window's own when none had loaded.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri != nullptr && *uri != '\0') {
    webkit_web_view_reload(view_);
  } else {
    load_url();
  }
}

void Window::show() {
  if (window_ == nullptr) return;
  awaiting_page_ = false;
  load_page();
  gtk_widget_show(window_);
}

void Window::hide() {
  if (window_ == nullptr) return;
  awaiting_page_ = false;
  gtk_widget_hide(window_);
}

void Window::set_focus() {
  if (window_ == nullptr) return;
  gtk_window_present(GTK_WINDOW(window_));
}

void Window::minimize() {
  if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
}
void Window::unminimize() {
  if (window_ != nullptr) gtk_window_deiconify(GTK_WINDOW(window_));
}
void Window::maximize() {
  if (window_ != nullptr) gtk_window_maximize(GTK_WINDOW(window_));
}
void Window::unmaximize() {
  if (window_ != nullptr) gtk_window_unmaximize(GTK_WINDOW(window_));
}

bool Window::is_visible() const { return window_ != nullptr && gtk_widget_get_visible(window_); }
bool Window::is_maximized() const {
  return window_ != nullptr && gtk_window_is_maximized(GTK_WINDOW(window_));
}
bool Window::is_minimized() const { return minimized_; }
bool Window::is_focused() const {
  return window_ != nullptr && gtk_window_is_active(GTK_WINDOW(window_));
}

double Window::scale_factor() const {
  return window_ == nullptr ? 1.0 : gtk_widget_get_scale_factor(window_);
}

WindowGeometry Window::geometry() const {
  WindowGeometry g;
  if (window_ == nullptr) return g;
  const int scale = gtk_widget_get_scale_factor(window_);
  gtk_window_get_position(GTK_WINDOW(window_), &g.x, &g.y);
  gtk_window_get_size(GTK_WINDOW(window_), &g.width, &g.height);
  g.x *= scale;
  g.y *= scale;
  g.width *= scale;
  g.height *= scale;
  return g;
}

WindowGeometry Window::normal_geometry() const {
  if (normal_ && (maximized_ || fullscreen_)) return *normal_;
  return geometry();
}

void Window::set_position(int x, int y) {
  if (window_ == nullptr) return;
  const int scale = gtk_widget_get_scale_factor(window_);
  gtk_window_move(GTK_WINDOW(window_), x / scale, y / scale);
}

void Window::set_size(int width, int height) {
  if (window_ == nullptr) return;
  const int scale = gtk_widget_get_scale_factor(window_);
  const int w = std::max(1, width / scale), h = std::max(1, height / scale);
  if (!spec_.resizable) {
    pin_size(GTK_WINDOW(window_), w, h);
    // A hidden window is mapped at its default size, then shrunk: it would flash at the old size.
    gtk_window_set_default_size(GTK_WINDOW(window_), w, h);
  }
  gtk_window_resize(GTK_WINDOW(window_), w, h);
  if (!gtk_widget_get_mapped(window_)) {
    // GTK 3 shows a window that was realised hidden at the size it was realised with, unless
    // its configure request has been worked out again since; asking for the size does that.
    int now_width = 0, now_height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &now_width, &now_height);
  }
}

void Window::set_ignore_cursor_events(bool ignore) {
  if (window_ == nullptr) return;
  // X clips every child's input to its parent's shape, so the web view's own windows follow.
  cairo_region_t* none = ignore ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(window_, none);
  if (none != nullptr) cairo_region_destroy(none);
}

void Window::set_shape(const std::vector<ShapeRect>& parts) {
  if (window_ == nullptr) return;
  if (parts.empty()) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  const int scale = gtk_widget_get_scale_factor(window_);
  cairo_region_t* region = cairo_region_create();
  for (const auto& part : parts) {
    // Logical pixels, each part grown to whole ones so no physical pixel of it is lost.
    const int x0 = part.x / scale;
    const int y0 = part.y / scale;
    const int x1 = (part.x + part.width + scale - 1) / scale;
    const int y1 = (part.y + part.height + scale - 1) / scale;
    const cairo_rectangle_int_t rect{x0, y0, x1 - x0, y1 - y0};
    cairo_region_union_rectangle(region, &rect);
  }
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

void Window::request_close() {
  WindowEvent event{WindowEventKind::CloseRequested};
  app_.dispatch_window_event(*this, event);
  if (!event.prevent_close) destroy();
}

void Window::begin_drag() {
  // A press already released was a click; starting a move now would take the next press
  // from the page.
  if (window_ == nullptr || !last_press_.held) return;
  move_pending_ = true;
  if (WindowSignals::moved_past_threshold(*this)) {
    WindowSignals::start_move(*this, last_motion_.time);
  }
}

void Window::set_fullscreen(bool on) {
  if (window_ == nullptr) return;
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

void Window::center_on(int x, int y, int width, int height) {
  const WindowGeometry g = geometry();
  set_position(x + (width - g.width) / 2, y + (height - g.height) / 2);
}

void Window::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(window_);  // on_destroy deletes this
}

std::uint64_t Window::x11_id() const {
  if (window_ == nullptr) return 0;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

namespace {

struct EvalCall {
  std::function<void(Result<std::string>)> done;
};

void on_eval_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
  GErrorPtr error;
  const GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(source), result, out(error)));
  if (!value) {
    call->done(Error{error ? error->message : "script failed"});
    return;
  }
  std::string json = "null";
  if (!jsc_value_is_undefined(value.get())) {
    if (const GCharPtr text{jsc_value_to_json(value.get(), 0)}) json = text.get();
  }
  call->done(std::move(json));
}

}  // namespace

void Window::evaluate(const std::string& script,
                      std::function<void(Result<std::string> json)> done) {
  if (view_ == nullptr) {
    done(Error{"window is gone"});
    return;
  }
  if (page_lost_) {
    done(Error{"the page's web process has ended"});
    return;
  }
  webkit_web_view_call_async_javascript_function(view_, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_eval_finished,
                                                 new EvalCall{std::move(done)});
}

namespace {

struct SnapshotCall {
  std::string path;
  std::function<void(Result<void>)> done;
};

void on_snapshot_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
  GErrorPtr error;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, out(error));
  if (surface == nullptr) {
    call->done(Error{error ? error->message : "snapshot failed"});
    return;
  }
  const cairo_status_t status = cairo_surface_write_to_png(surface, call->path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    call->done(Error{cairo_status_to_string(status)});
  } else {
    call->done(Ok{});
  }
}

}  // namespace

void Window::snapshot_png(const std::string& path, std::function<void(Result<void>)> done) {
  if (view_ == nullptr) {
    done(Error{"window is gone"});
    return;
  }
  if (page_lost_) {
    done(Error{"the page's web process has ended"});
    return;
  }
  webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot_finished,
                               new SnapshotCall{path, std::move(done)});
}

void Window::run_script(const std::string& script) {
  if (view_ == nullptr || page_lost_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

nlohmann::json Window::describe() const {
  nlohmann::json d;
  d["label"] = spec_.label;
  if (window_ == nullptr) {
    d["destroyed"] = true;
    return d;
  }
  GtkWindow* w = GTK_WINDOW(window_);
  const WindowGeometry g = geometry();
  GdkVisual* visual = gtk_widget_get_visual(window_);
  d["title"] = gtk_window_get_title(w) != nullptr ? gtk_window_get_title(w) : "";
  d["xid"] = x11_id();
  d["visible"] = is_visible();
  d["mapped"] = static_cast<bool>(gtk_widget_get_mapped(window_));
  d["awaitingPage"] = awaiting_page_;
  d["shownFor"] = shown_for_;
  d["x"] = g.x;
  d["y"] = g.y;
  d["width"] = g.width;
  d["height"] = g.height;
  d["maximized"] = is_maximized();
  d["focused"] = is_focused();
  d["resizable"] = spec_.resizable;
  d["decorated"] = static_cast<bool>(gtk_window_get_decorated(w));
  d["keepAbove"] = spec_.always_on_top;
  d["skipTaskbar"] = static_cast<bool>(gtk_window_get_skip_taskbar_hint(w));
  d["transparent"] = visual != nullptr && gdk_visual_get_depth(visual) == 32;
  d["edgeCursor"] = edge_cursor_ != nullptr ? nlohmann::json(edge_cursor_) : nullptr;
  d["uri"] = webkit_web_view_get_uri(view_) != nullptr ? webkit_web_view_get_uri(view_) : "";
  return d;
}

}  // namespace lumaquill::shell
