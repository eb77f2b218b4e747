// Recording frames from X11, on XCB for the same reason as the screenshot backend: every
// request's error comes back as a value instead of reaching Xlib's process-wide handler. Each
// capture has a connection of its own, made on the capture thread; closing it ends the
// window redirection and frees the server's side of everything the capture made.
#include "platform/frames/x11_frame_source.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/capture/xcb_support.h"
#include "platform/frames/capture_target.h"

namespace lumaquill::platform {
namespace {

std::string capture_error(const std::string& inner) { return "Capture error: " + inner; }
std::string window_error(const std::string& inner) {
  return capture_error("the window cannot be captured: " + inner);
}
const char* const kLost = "the connection to the X display was lost";

// A picture read from the server, writable so that the pointer can be drawn into it.
struct Picture {
  std::uint8_t* data = nullptr;
  std::size_t pitch = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Clock::Instant captured_at;
  SourceFrame frame() const {
    return {.bytes = {data, pitch * height},
            .row_pitch = pitch,
            .width = width,
            .height = height,
            .captured_at = captured_at};
  }
};

// Reads rectangles of 32-bit drawables into one shared-memory segment, reused while it is
// large enough.
class ShmReader {
 public:
  explicit ShmReader(xcb_connection_t* c) : c_(c) {}

  static bool available(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    return ext != nullptr && ext->present;
  }

  Result<Picture> read(xcb_drawable_t drawable, int x, int y, std::uint16_t w, std::uint16_t h,
                       int pad) {
    const std::size_t pitch = zpixmap_stride(w, 32, pad);
    xcb_shm_seg_t seg = 0;
    std::uint8_t* data = shm_.get(c_, pitch * h, &seg);
    if (data == nullptr) return Error{std::string("MIT-SHM unavailable")};
    const auto asked = std::chrono::steady_clock::now();
    xcb_generic_error_t* raw = nullptr;
    Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
        &raw));
    XcbError error(raw);
    if (!r) return Error{error ? x_error("cannot read the pixels", error.get()) : kLost};
    return Picture{.data = data, .pitch = pitch, .width = w, .height = h, .captured_at = asked};
  }

 private:
  xcb_connection_t* c_;
  ShmBuffer shm_;
};

// Draws premultiplied ARGB pixels (`argb`, cw × ch) with their top-left at (left, top) of the
// picture, clipped to it.
void blend(Picture& picture, const std::uint32_t* argb, int cw, int ch, int left, int top) {
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  const int x1 = std::min(static_cast<int>(picture.width), left + cw);
  const int y1 = std::min(static_cast<int>(picture.height), top + ch);
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* src = argb + static_cast<std::size_t>(y - top) * cw;
    std::uint8_t* row = picture.data + static_cast<std::size_t>(y) * picture.pitch;
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t s = src[x - left];
      const unsigned alpha = s >> 24;
      if (alpha == 0) continue;
      std::uint8_t* d = row + static_cast<std::size_t>(x) * 4;
      const unsigned keep = 255 - alpha;
      for (int channel = 0; channel < 3; ++channel) {
        const unsigned value = ((s >> (8 * channel)) & 0xffu) + (d[channel] * keep + 127) / 255;
        d[channel] = static_cast<std::uint8_t>(std::min(value, 255u));
      }
    }
  }
}

// The pointer as XFixes shows it, drawn over frames; draws nothing where XFixes is missing.
class CursorPainter {
 public:
  explicit CursorPainter(xcb_connection_t* c) : c_(c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (ext == nullptr || !ext->present) return;
    // The version must be announced before XFixes answers anything else.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    available_ = version && version->major_version >= 1;
  }

  // `origin` is where the picture's top-left lies on the root window.
  void paint(Picture& picture, int origin_x, int origin_y) {
    if (!available_) return;
    Reply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(c_, xcb_xfixes_get_cursor_image(c_), nullptr));
    if (!r) return;
    blend(picture, xcb_xfixes_get_cursor_image_cursor_image(r.get()), r->width, r->height,
          r->x - r->xhot - origin_x, r->y - r->yhot - origin_y);
  }

 private:
  xcb_connection_t* c_;
  bool available_ = false;
};

// Grabs on the recording's ticks, each wait ending early on a stop. A grab that ends past the
// next tick (a slow read, a busy machine) takes that tick at once while it is less than half an
// interval late, else the one after: never a burst, and every picture is grabbed within half an
// interval of the tick it stands for.
class Ticker {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  explicit Ticker(std::shared_ptr<FrameSchedule> schedule) : schedule_(std::move(schedule)) {}

  // False once a stop was asked for.
  bool wait(std::stop_token stop) {
    const auto half = schedule_->interval() / 2;
    // Half an interval after the last grab at least: a new anchor (a resume) may put a tick
    // just behind it.
    const Instant next = schedule_->next_after(std::max(last_ + half, now() - half));
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, stop, next, [] { return false; });
    last_ = std::max(next, now());
    return !stop.stop_requested();
  }

 private:
  static Instant now() { return std::chrono::steady_clock::now(); }

  std::shared_ptr<FrameSchedule> schedule_;
  Instant last_ = now();
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

// The recording's own ticks, or ticks of the interval from now for a capture without them.
std::shared_ptr<FrameSchedule> schedule_of(const CaptureRequest& request) {
  if (request.schedule) return request.schedule;
  const auto us = std::max<std::int64_t>(1, request.interval.count());
  const auto fps = static_cast<std::uint64_t>(std::max<std::int64_t>(1, (1'000'000 + us / 2) / us));
  return std::make_shared<FrameSchedule>(fps, std::chrono::steady_clock::now());
}

// Where a 32-bit BGRX drawable of this depth and visual keeps its rows' padding; nothing when
// its pixels are laid out otherwise.
std::optional<int> bgrx_padding(const Connection& conn, std::uint8_t depth, xcb_visualid_t visual) {
  int pad = 32;
  if (!is_bgrx(pixel_layout(conn, depth, visual, &pad))) return std::nullopt;
  return pad;
}

// A window's contents as XComposite keeps them: its top-level window (a window manager's frame,
// or the client itself) redirected off screen, and the client's part of that one's pixmap,
// followed as the window moves and changes size.
class WindowContents {
 public:
  WindowContents(Connection& conn, xcb_window_t client) : conn_(conn), client_(client) {}
  WindowContents(const WindowContents&) = delete;
  WindowContents& operator=(const WindowContents&) = delete;
  ~WindowContents() {
    if (pixmap_ != XCB_NONE && !conn_.broken()) xcb_free_pixmap(c(), pixmap_);
  }

  // Empty once the contents can be read; else why not.
  std::string start() {
    for (top_ = client_;;) {
      Reply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(c(), xcb_query_tree(c(), top_), nullptr));
      if (!tree) return "it no longer exists";
      if (tree->parent == tree->root || tree->parent == XCB_NONE) break;
      top_ = tree->parent;
    }
    // Watched before anything is read, so that a close from now on is seen.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (xcb_window_t w : {client_, top_}) {
      XcbError error(xcb_request_check(
          c(), xcb_change_window_attributes_checked(c(), w, XCB_CW_EVENT_MASK, &mask)));
      if (error) return "it no longer exists";
    }
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), client_), nullptr));
    if (!attrs) return "it no longer exists";
    if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
      return "it is minimised or hidden, so it has no content to capture";
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c(), &xcb_composite_id);
    if (ext == nullptr || !ext->present) return "the X server has no Composite extension";
    Reply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c(), xcb_composite_query_version(c(), 0, 4), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2)) {
      return "the X server's Composite extension is older than 0.2";
    }
    XcbError error(xcb_request_check(
        c(), xcb_composite_redirect_window_checked(c(), top_, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) return x_error("cannot keep its contents", error.get());
    Reply<xcb_get_window_attributes_reply_t> top_attrs(
        xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), top_), nullptr));
    Reply<xcb_get_geometry_reply_t> top_geometry(
        xcb_get_geometry_reply(c(), xcb_get_geometry(c(), top_), nullptr));
    if (!top_attrs || !top_geometry) return "it no longer exists";
    const auto pad = bgrx_padding(conn_, top_geometry->depth, top_attrs->visual);
    if (!pad) return "its pixels are not 32-bit BGRX";
    pad_ = *pad;
    return follow();
  }

  // Takes in the events since the last call; true once the window is gone or unmapped.
  bool closed() {
    while (auto* raw = xcb_poll_for_event(c())) {
      Reply<xcb_generic_event_t> event(raw);
      switch (event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY:
          if (watched(reinterpret_cast<xcb_destroy_notify_event_t*>(raw)->window)) closed_ = true;
          break;
        case XCB_UNMAP_NOTIFY:
          if (watched(reinterpret_cast<xcb_unmap_notify_event_t*>(raw)->window)) closed_ = true;
          break;
        case XCB_CONFIGURE_NOTIFY:
          reshaped_ = true;
          break;
        default:
          break;
      }
    }
    return closed_;
  }

  // The client area now: follows a move or a new size first.
  Result<Picture> read(ShmReader& reader) {
    if (reshaped_) {
      reshaped_ = false;
      if (std::string problem = follow(); !problem.empty()) return Error{problem};
    }
    return reader.read(pixmap_, area_.x, area_.y, static_cast<std::uint16_t>(area_.width),
                       static_cast<std::uint16_t>(area_.height), pad_);
  }

  // Where the client area's top-left lies on the root window now.
  std::optional<std::pair<int, int>> origin() {
    Reply<xcb_translate_coordinates_reply_t> r(xcb_translate_coordinates_reply(
        c(), xcb_translate_coordinates(c(), client_, conn_.screen->root, 0, 0), nullptr));
    if (!r) return std::nullopt;
    return std::pair<int, int>{r->dst_x, r->dst_y};
  }

 private:
  xcb_connection_t* c() const { return conn_.c; }
  bool watched(xcb_window_t w) const { return w == client_ || w == top_; }

  // Reads where the client lies within the top-level window; names the top-level window's
  // pixmap again when that one changed size (the server gives it a new one then).
  std::string follow() {
    const auto top_cookie = xcb_get_geometry(c(), top_);
    const auto client_cookie = xcb_get_geometry(c(), client_);
    const auto offset_cookie = xcb_translate_coordinates(c(), client_, top_, 0, 0);
    Reply<xcb_get_geometry_reply_t> top(xcb_get_geometry_reply(c(), top_cookie, nullptr));
    Reply<xcb_get_geometry_reply_t> client(xcb_get_geometry_reply(c(), client_cookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> offset(
        xcb_translate_coordinates_reply(c(), offset_cookie, nullptr));
    if (!top || !client || !offset) return "it no longer exists";
    const int border = top->border_width;
    const int full_w = top->width + 2 * border, full_h = top->height + 2 * border;
    if (pixmap_ == XCB_NONE || full_w != pixmap_w_ || full_h != pixmap_h_) {
      if (pixmap_ != XCB_NONE) xcb_free_pixmap(c(), pixmap_);
      pixmap_ = xcb_generate_id(c());
      XcbError error(
          xcb_request_check(c(), xcb_composite_name_window_pixmap_checked(c(), top_, pixmap_)));
      if (error) {
        pixmap_ = XCB_NONE;
        return x_error("cannot read its contents", error.get());
      }
      pixmap_w_ = full_w;
      pixmap_h_ = full_h;
    }
    const int x0 = std::clamp(offset->dst_x + border, 0, full_w);
    const int y0 = std::clamp(offset->dst_y + border, 0, full_h);
    const int x1 = std::clamp(x0 + client->width, 0, full_w);
    const int y1 = std::clamp(y0 + client->height, 0, full_h);
    if (x1 <= x0 || y1 <= y0) return "it has no visible area";
    area_ = {x0, y0, x1 - x0, y1 - y0};
    return {};
  }

  Connection& conn_;
  xcb_window_t client_;
  xcb_window_t top_ = XCB_NONE;
  xcb_pixmap_t pixmap_ = XCB_NONE;
  int pixmap_w_ = 0, pixmap_h_ = 0;
  Rect area_;  // the client's part of the pixmap
  int pad_ = 32;
  bool closed_ = false;
  bool reshaped_ = false;
};

class X11FrameSource final : public FrameSource {
 public:
  X11FrameSource(ResolvedTarget target, CaptureRequest request)
      : target_(target), request_(std::move(request)) {}

  // The rectangle read is the target's own, so nothing is cut from the frames.
  std::optional<SourceCrop> crop() const override { return std::nullopt; }

  Result<CaptureEnd> run(const FrameCallback& on_frame, std::stop_token stop) override {
    auto opened = connect_display();
    if (std::holds_alternative<std::string>(opened)) {
      return Error{capture_error("cannot open the display")};
    }
    auto conn = std::get<std::unique_ptr<Connection>>(std::move(opened));
    if (!ShmReader::available(conn->c)) return Error{capture_error("MIT-SHM unavailable")};
    return target_.kind == ResolvedTarget::Kind::Window ? run_window(*conn, on_frame, stop)
                                                        : run_screen(*conn, on_frame, stop);
  }

 private:
  Result<CaptureEnd> run_screen(Connection& conn, const FrameCallback& on_frame,
                                std::stop_token stop) {
    const xcb_screen_t* screen = conn.screen;
    const auto pad = bgrx_padding(conn, screen->root_depth, screen->root_visual);
    if (!pad) return Error{capture_error("the screen's pixels are not 32-bit BGRX")};
    const Rect& r = target_.rect;
    const int x0 = std::clamp(r.x, 0, static_cast<int>(screen->width_in_pixels));
    const int y0 = std::clamp(r.y, 0, static_cast<int>(screen->height_in_pixels));
    const int x1 = std::clamp(r.x + r.width, 0, static_cast<int>(screen->width_in_pixels));
    const int y1 = std::clamp(r.y + r.height, 0, static_cast<int>(screen->height_in_pixels));
    if (x1 <= x0 || y1 <= y0) return Error{capture_error("the target lies outside the X screen")};
    ShmReader reader(conn.c);
    std::optional<CursorPainter> cursor;
    if (request_.cursor) cursor.emplace(conn.c);
    Ticker ticker(schedule_of(request_));
    do {
      auto picture = reader.read(screen->root, x0, y0, static_cast<std::uint16_t>(x1 - x0),
                                 static_cast<std::uint16_t>(y1 - y0), *pad);
      if (!picture) return Error{capture_error(picture.error())};
      if (cursor) cursor->paint(*picture, x0, y0);
      on_frame(picture->frame());
    } while (ticker.wait(stop));
    return CaptureEnd::Stopped;
  }

  Result<CaptureEnd> run_window(Connection& conn, const FrameCallback& on_frame,
                                std::stop_token stop) {
    WindowContents contents(conn, target_.window);
    if (std::string problem = contents.start(); !problem.empty()) {
      return Error{window_error(problem)};
    }
    ShmReader reader(conn.c);
    std::optional<CursorPainter> cursor;
    if (request_.cursor) cursor.emplace(conn.c);
    Ticker ticker(schedule_of(request_));
    do {
      if (contents.closed()) return CaptureEnd::ItemClosed;
      auto picture = contents.read(reader);
      if (!picture) {
        // A window destroyed between two frames fails the read before its event is taken in.
        if (contents.closed()) return CaptureEnd::ItemClosed;
        if (conn.broken()) return Error{capture_error(kLost)};
        return Error{window_error(picture.error())};
      }
      if (cursor) {
        if (const auto origin = contents.origin()) {
          cursor->paint(*picture, origin->first, origin->second);
        }
      }
      on_frame(picture->frame());
    } while (ticker.wait(stop));
    return CaptureEnd::Stopped;
  }

  ResolvedTarget target_;
  CaptureRequest request_;
};

class X11FrameSources final : public FrameSources {
 public:
  X11FrameSources(std::unique_ptr<MonitorLayer> monitors, std::unique_ptr<CaptureLayer> capture)
      : monitors_(std::move(monitors)), capture_(std::move(capture)) {}

  Result<ResolvedTarget> resolve(const std::string& target, const std::optional<std::string>& id,
                                 std::optional<std::uint64_t> window_id) override {
    std::lock_guard lock(mutex_);
    return resolve_capture_target(
        target, id, monitors_->monitors(), [this] { return window_candidates(); }, window_id);
  }

  Result<std::unique_ptr<FrameSource>> open(const ResolvedTarget& target,
                                            const CaptureRequest& request) override {
    return std::unique_ptr<FrameSource>(std::make_unique<X11FrameSource>(target, request));
  }

 private:
  Result<std::vector<WindowCandidate>> window_candidates() {
    if (!session_ || !session_->usable()) {
      auto opened = capture_->open_session();
      if (!opened) return Error{opened.error()};
      session_ = *std::move(opened);
    }
    auto listed = session_->windows();
    if (!listed) return Error{listed.error()};
    std::vector<WindowCandidate> out;
    for (const WindowRecord& window : *listed) {
      auto area = session_->window_area(window.id);
      if (!area) continue;  // closed since it was listed
      out.push_back(
          {.id = window.id,
           .title = window.title.empty() ? std::nullopt : std::optional<std::string>(window.title),
           .rect = area->rect,
           .shown = area->viewable && !window.minimised});
    }
    return out;
  }

  std::mutex mutex_;
  std::unique_ptr<MonitorLayer> monitors_;
  std::unique_ptr<CaptureLayer> capture_;
  std::unique_ptr<CaptureSession> session_;
};

}  // namespace

std::shared_ptr<FrameSources> make_x11_frame_sources(std::unique_ptr<MonitorLayer> monitors,
                                                     std::unique_ptr<CaptureLayer> capture) {
  return std::make_shared<X11FrameSources>(std::move(monitors), std::move(capture));
}

}  // namespace lumaquill::platform
