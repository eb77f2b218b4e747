// The X11 capture backend, written on XCB rather than Xlib: every request's error comes back to
// the caller as a value, whereas Xlib sends the errors of requests without a reply to the one
// process-wide error handler (which GTK owns in the program and which exits in tools).
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/capture/capture_layer.h"
#include "platform/capture/pixel_format.h"
#include "platform/capture/window_properties.h"
#include "platform/capture/xcb_support.h"

namespace lumaquill::platform {
namespace {

using Error = XcbError;

// Windows repaint what they show once the server starts keeping their contents off screen;
// captures wait this long once, after the redirection began, so that they see the repainted
// pixels rather than what covered the window before.
constexpr auto kRepaintSettle = std::chrono::milliseconds(120);

// Keeps the contents of every top-level window off screen for as long as the program runs, so
// that covered parts can be read (a compositing manager does the same; with one running this
// adds nothing). Redirection lasts as long as the connection that asked for it.
class Redirection {
 public:
  // An error text, or empty once the top-level windows are redirected.
  std::string ensure() {
    std::lock_guard lock(mutex_);
    // A broken connection has taken its redirection with it, so only a live one counts as done;
    // otherwise the whole setup runs again on a new connection.
    if (conn_ && !conn_->broken()) return {};
    auto opened = connect_display();
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    auto conn = std::get<std::unique_ptr<Connection>>(std::move(opened));
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn->c, &xcb_composite_id);
    if (ext == nullptr || !ext->present) {
      return "the X server has no Composite extension, so window contents cannot be read";
    }
    // Naming a window's pixmap, which grab_window relies on, came with Composite 0.2. The server
    // answers with the version it will speak: 0.1 is refused below, 0.2 and 1.0 pass.
    Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        conn->c, xcb_composite_query_version(conn->c, 0, 4), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2)) {
      return std::string("the X server's Composite extension is older than 0.2");
    }
    // Automatic mode leaves the server painting the windows to the screen itself, and several
    // clients may ask for it at once, so it works beside a compositing manager. The checked form
    // waits for the server's verdict.
    Error error(xcb_request_check(
        conn->c, xcb_composite_redirect_subwindows_checked(conn->c, conn->screen->root,
                                                           XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) return x_error("cannot keep window contents", error.get());
    // Stored only after the redirection succeeded, so a failed attempt leaves conn_ null or broken
    // and the next call tries again.
    conn_ = std::move(conn);
    // Slept with the mutex held: a second thread that calls ensure() now waits as well, instead of
    // reading windows that have not repainted yet.
    std::this_thread::sleep_for(kRepaintSettle);
    return {};
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> conn_;
};

// Indexes into kAtomNames and the session's atoms_. The order must match kAtomNames, and
// kAtomCount must stay last because it sizes both arrays.
enum AtomId {
  kClientListStacking,
  kClientList,
  kNetWmName,
  kUtf8String,
  kCompoundText,
  kWmState,
  kNetWmPid,
  kNetWmWindowType,
  kAtomCount
};
constexpr const char* kAtomNames[kAtomCount] = {"_NET_CLIENT_LIST_STACKING",
                                                "_NET_CLIENT_LIST",
                                                "_NET_WM_NAME",
                                                "UTF8_STRING",
                                                "COMPOUND_TEXT",
                                                "WM_STATE",
                                                "_NET_WM_PID",
                                                "_NET_WM_WINDOW_TYPE"};
constexpr const char* kTypeNames[] = {
    "_NET_WM_WINDOW_TYPE_DESKTOP",      "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",      "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",      "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",       "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",   "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",          "_NET_WM_WINDOW_TYPE_NORMAL"};

// Nothing when the property is missing or not made of bytes; a property that exists but is empty
// gives an empty string. The length is passed explicitly so that NUL bytes survive, which WM_CLASS
// needs to separate its two parts.
std::optional<std::string> property_text(const xcb_get_property_reply_t* r) {
  if (r == nullptr || r->type == XCB_NONE || r->format != 8) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(r));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

// XCB delivers format 32 values as packed 32-bit words, and the value length is in bytes: 8 bytes
// give 2 words. A missing property or another format gives an empty list.
std::vector<std::uint32_t> property_words(const xcb_get_property_reply_t* r) {
  if (r == nullptr || r->type == XCB_NONE || r->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
  return {data, data + xcb_get_property_value_length(r) / 4};
}

// Lists and reads windows over one connection of its own. The atoms are looked up once in the
// constructor and only read afterwards. Calls on one session must not overlap, because the grabs
// reuse the single buffer in shm_ and nothing here locks.
class X11CaptureSession final : public CaptureSession {
 public:
  X11CaptureSession(std::unique_ptr<Connection> conn, std::shared_ptr<Redirection> redirection)
      : conn_(std::move(conn)), redirection_(std::move(redirection)) {
    // All 22 requests go out before the first reply is awaited, so the lookups cost about one
    // round trip to the server instead of 22.
    xcb_intern_atom_cookie_t cookies[kAtomCount];
    for (int i = 0; i < kAtomCount; ++i) {
      cookies[i] =
          xcb_intern_atom(c(), 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    }
    std::vector<xcb_intern_atom_cookie_t> type_cookies;
    for (const char* name : kTypeNames) {
      type_cookies.push_back(
          xcb_intern_atom(c(), 0, static_cast<uint16_t>(std::strlen(name)), name));
    }
    for (int i = 0; i < kAtomCount; ++i) {
      Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c(), cookies[i], nullptr));
      // A failed lookup is kept as XCB_NONE, which client_list() and text_encoding() test for
      // before they use the atom.
      atoms_[i] = r ? r->atom : XCB_NONE;
    }
    for (std::size_t i = 0; i < type_cookies.size(); ++i) {
      Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c(), type_cookies[i], nullptr));
      if (r) type_names_[r->atom] = kTypeNames[i];
    }
  }

  bool usable() const override { return !conn_->broken(); }

  // Finds the candidate windows, asks for the properties of all of them in one batch, then keeps
  // those that window_is_open() and window_is_enumerated() accept, in the order of the candidates.
  WindowList windows() override {
    // lumaquill::Error is spelled out throughout the class because plain Error means XcbError in
    // this file.
    if (!usable()) return lumaquill::Error{lost()};
    std::vector<xcb_window_t> ids;
    // An empty list from the window manager is taken as the answer; the search through the window
    // tree runs only when neither list property exists.
    if (auto listed = client_list()) {
      ids = std::move(*listed);
    } else {
      ids = icccm_clients();
    }
    struct Cookies {
      xcb_get_property_cookie_t state, net_name, name, klass, pid, type;
      xcb_get_geometry_cookie_t geometry;
    };
    // Seven requests per window are queued here and answered below, so 50 windows cost roughly one
    // round trip rather than 350.
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (xcb_window_t id : ids) {
      // The last argument counts 32-bit words, not bytes: 4096 lets up to 16384 bytes of a title
      // through, and anything longer is cut there.
      cookies.push_back({
          xcb_get_property(c(), 0, id, atoms_[kWmState], atoms_[kWmState], 0, 2),
          xcb_get_property(c(), 0, id, atoms_[kNetWmName], XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
          xcb_get_property(c(), 0, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
          xcb_get_property(c(), 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
          xcb_get_property(c(), 0, id, atoms_[kNetWmPid], XCB_ATOM_CARDINAL, 0, 1),
          xcb_get_property(c(), 0, id, atoms_[kNetWmWindowType], XCB_ATOM_ATOM, 0, 32),
          xcb_get_geometry(c(), id),
      });
    }
    const auto own_pid = static_cast<std::uint32_t>(getpid());
    std::vector<WindowRecord> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto get = [&](xcb_get_property_cookie_t cookie) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c(), cookie, nullptr));
      };
      // Every reply is fetched before the first chance to skip the window; XCB would otherwise
      // hold the unclaimed ones for as long as the connection lives.
      auto state = get(cookies[i].state), net_name = get(cookies[i].net_name),
           name = get(cookies[i].name), klass = get(cookies[i].klass), pid = get(cookies[i].pid),
           type = get(cookies[i].type);
      Reply<xcb_get_geometry_reply_t> geometry(
          xcb_get_geometry_reply(c(), cookies[i].geometry, nullptr));
      if (!state) continue;  // the window went away meanwhile

      WindowProperties p;
      p.net_wm_name = property_text(net_name.get());
      p.net_wm_name_type = text_encoding(net_name.get());
      p.wm_name = property_text(name.get());
      p.wm_name_type = text_encoding(name.get());
      p.wm_class = property_text(klass.get());
      // A window that exists without WM_STATE still gets a reply, but one without words. wm_state
      // then stays unset and window_is_open() turns the window down.
      if (auto words = property_words(state.get()); !words.empty()) p.wm_state = words[0];
      if (auto words = property_words(pid.get()); !words.empty()) p.pid = words[0];
      for (std::uint32_t atom : property_words(type.get())) {
        auto it = type_names_.find(atom);
        // The "?" keeps an unlisted type in its place. If it comes first, it matches none of the
        // names window_is_enumerated() tests, so the window is listed like an ordinary one instead
        // of being judged by a later fallback type.
        p.window_types.push_back(it == type_names_.end() ? std::string("?") : it->second);
      }
      if (!window_is_open(p) || !window_is_enumerated(p, own_pid)) continue;
      WindowRecord record;
      record.id = ids[i];
      record.title = window_title(p);
      record.app_name = window_app_name(p);
      // The dereference relies on window_is_open() above, which is true only when wm_state is set.
      record.minimised = *p.wm_state == kIconicState;
      if (geometry) {
        record.width = geometry->width;
        record.height = geometry->height;
      }
      out.push_back(std::move(record));
    }
    return out;
  }

  // Reads straight from the root window, so it returns what the screen shows and needs no
  // redirection. The area is cut to the X screen and the image may be smaller than asked for: on a
  // 1920 wide screen, x = -100 with width 500 gives columns 0 to 400.
  ImageResult grab_area(const Rect& area) override {
    if (!usable()) return lumaquill::Error{lost()};
    const int sw = conn_->screen->width_in_pixels, sh = conn_->screen->height_in_pixels;
    const int x0 = std::clamp(area.x, 0, sw), y0 = std::clamp(area.y, 0, sh);
    const int x1 = std::clamp(area.x + area.width, 0, sw);
    const int y1 = std::clamp(area.y + area.height, 0, sh);
    if (x1 <= x0 || y1 <= y0)
      return lumaquill::Error{std::string("the monitor lies outside the X screen")};
    return read_drawable(conn_->screen->root, conn_->screen->root_depth, conn_->screen->root_visual,
                         x0, y0, static_cast<std::uint16_t>(x1 - x0),
                         static_cast<std::uint16_t>(y1 - y0));
  }

  // A window that goes away between the requests makes at least one of them fail, and then no area
  // is returned. A window that exists but is not mapped still gets one, with viewable false.
  Result<WindowArea> window_area(std::uint32_t id) override {
    if (!usable()) return lumaquill::Error{lost()};
    const auto attrs_cookie = xcb_get_window_attributes(c(), id);
    const auto geometry_cookie = xcb_get_geometry(c(), id);
    // The window's own corner is translated to root coordinates because the geometry reply gives a
    // position relative to the parent, which may be a window manager's frame.
    const auto origin_cookie = xcb_translate_coordinates(c(), id, conn_->screen->root, 0, 0);
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c(), attrs_cookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c(), geometry_cookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c(), origin_cookie, nullptr));
    if (!attrs || !geometry || !origin) {
      return lumaquill::Error{std::string("the window no longer exists")};
    }
    return WindowArea{.rect = {origin->dst_x, origin->dst_y, geometry->width, geometry->height},
                      .viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE};
  }

  // Checks that the window is viewable, climbs to its top-level window, makes sure the contents
  // are kept off screen, then names that window's pixmap and copies the client's part out of it.
  ImageResult grab_window(std::uint32_t id) override {
    if (!usable()) return lumaquill::Error{lost()};
    Error error;
    xcb_generic_error_t* raw = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), id), &raw));
    error.reset(raw);
    if (!attrs) return lumaquill::Error{std::string("the window no longer exists")};
    // Checked before anything is redirected: the server has a pixmap to name only for a viewable
    // window.
    if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) {
      return lumaquill::Error{
          std::string("the window is minimised or hidden, so it has no content to capture")};
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c(), xcb_get_geometry(c(), id), nullptr));
    if (!geometry) return lumaquill::Error{std::string("the window no longer exists")};

    // The contents are kept per top-level window (a window manager's frame, or the client
    // itself when nothing reparents it): read the client's part of that one.
    xcb_window_t top = id;
    for (;;) {
      Reply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(c(), xcb_query_tree(c(), top), nullptr));
      if (!tree) return lumaquill::Error{std::string("the window no longer exists")};
      // Stops at the child of the root. With a client inside a wrapper inside a frame, top goes
      // from client to wrapper to frame. The parent is XCB_NONE only if id is the root itself.
      if (tree->parent == tree->root || tree->parent == XCB_NONE) break;
      top = tree->parent;
    }
    // Has to come before the pixmap is named, since only a redirected window has one. The first
    // successful call also waits for the repaint, so the frame's geometry and the offset are asked
    // for after it.
    if (std::string problem = redirection_->ensure(); !problem.empty())
      return lumaquill::Error{problem};

    Reply<xcb_get_geometry_reply_t> top_geometry(
        xcb_get_geometry_reply(c(), xcb_get_geometry(c(), top), nullptr));
    Reply<xcb_get_window_attributes_reply_t> top_attrs(
        xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), top), nullptr));
    Reply<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
        c(), xcb_translate_coordinates(c(), id, top, 0, 0), nullptr));
    if (!top_geometry || !top_attrs || !offset)
      return lumaquill::Error{std::string("the window no longer exists")};

    // The name is taken afresh for each grab: the server gives a window a new pixmap when it is
    // resized, and an old name would go on showing the old contents.
    const xcb_pixmap_t pixmap = xcb_generate_id(c());
    error.reset(xcb_request_check(c(), xcb_composite_name_window_pixmap_checked(c(), top, pixmap)));
    if (error) return lumaquill::Error{x_error("cannot read the window's contents", error.get())};
    const int border = top_geometry->border_width;
    // The pixmap includes the top-level window's border, while the translated offset counts from
    // inside it. With border 1, a frame of 810x630 has a pixmap of 812x632, and a client at (5,
    // 25) starts at pixel (6, 26).
    const int full_w = top_geometry->width + 2 * border, full_h = top_geometry->height + 2 * border;
    const int x0 = std::clamp(offset->dst_x + border, 0, full_w);
    const int y0 = std::clamp(offset->dst_y + border, 0, full_h);
    const int x1 = std::clamp(x0 + geometry->width, 0, full_w);
    const int y1 = std::clamp(y0 + geometry->height, 0, full_h);
    ImageResult image = lumaquill::Error{"the window has no visible area"};
    if (x1 > x0 && y1 > y0) {
      // Depth and visual are those of the top-level window, because the pixmap is its own; the
      // client's may differ.
      image =
          read_drawable(pixmap, top_geometry->depth, top_attrs->visual, x0, y0,
                        static_cast<std::uint16_t>(x1 - x0), static_cast<std::uint16_t>(y1 - y0));
    }
    // Reached whether or not the read worked, since the named pixmap would otherwise stay
    // allocated in the server. The flush sends the request now instead of with the next one.
    xcb_free_pixmap(c(), pixmap);
    xcb_flush(c());
    return image;
  }

 private:
  xcb_connection_t* c() const { return conn_->c; }

  TextEncoding text_encoding(const xcb_get_property_reply_t* r) const {
    if (r == nullptr) return TextEncoding::kUtf8;
    if (r->type == XCB_ATOM_STRING) return TextEncoding::kLatin1;
    // The XCB_NONE test matters when the COMPOUND_TEXT lookup failed: its atom is then XCB_NONE
    // too, and a missing property would match it.
    if (r->type != XCB_NONE && r->type == atoms_[kCompoundText]) return TextEncoding::kCompoundText;
    return TextEncoding::kUtf8;
  }

  static std::string lost() { return "the connection to the X display was lost"; }

  // _NET_CLIENT_LIST_STACKING (bottom to top) or _NET_CLIENT_LIST (oldest first), topmost or
  // newest first; nothing when no EWMH window manager runs.
  std::optional<std::vector<xcb_window_t>> client_list() {
    // The stacking list is tried first because it gives the better order; the other one serves
    // only when the first is absent.
    for (AtomId which : {kClientListStacking, kClientList}) {
      if (atoms_[which] == XCB_NONE) continue;
      Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
          c(),
          xcb_get_property(c(), 0, conn_->screen->root, atoms_[which], XCB_ATOM_WINDOW, 0, 65536),
          nullptr));
      if (!r || r->type == XCB_NONE) continue;
      auto ids = property_words(r.get());
      std::reverse(ids.begin(), ids.end());
      return ids;
    }
    return std::nullopt;
  }

  // Without EWMH: the windows that carry WM_STATE, found below each top-level window (the
  // window itself, or the client inside a frame), topmost first.
  std::vector<xcb_window_t> icccm_clients() {
    std::vector<xcb_window_t> out;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c(), xcb_query_tree(c(), conn_->screen->root), nullptr));
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The server lists children bottom to top, so walking backwards puts the topmost window first.
    for (int i = count - 1; i >= 0; --i) {
      // Depth 3 means the top-level window and up to three levels below it are searched.
      if (auto client = find_client(children[i], 3)) out.push_back(*client);
    }
    return out;
  }

  // Depth first, the window before its children, and the first hit ends the search, so one
  // top-level window yields at most one client. A window that vanishes during the search counts as
  // having none.
  std::optional<xcb_window_t> find_client(xcb_window_t w, int depth) {
    // Asks for zero words: the reply's type alone tells whether the property exists.
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        c(), xcb_get_property(c(), 0, w, atoms_[kWmState], atoms_[kWmState], 0, 0), nullptr));
    if (state && state->type != XCB_NONE) return w;
    if (depth == 0) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c(), xcb_query_tree(c(), w), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      if (auto client = find_client(children[i], depth - 1)) return client;
    }
    return std::nullopt;
  }

  // Copies a rectangle of a drawable into an RGBA image, through shared memory when that works and
  // by a plain request otherwise. The caller must keep the rectangle inside the drawable, as the
  // server answers one that sticks out with a Match error.
  ImageResult read_drawable(xcb_drawable_t drawable, std::uint8_t depth, xcb_visualid_t visual,
                            int x, int y, std::uint16_t w, std::uint16_t h) {
    int pad = 32;
    const PixelLayout layout = pixel_layout(*conn_, depth, visual, &pad);
    const std::size_t stride = zpixmap_stride(w, layout.bits_per_pixel, pad);
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(image.byte_size());

    xcb_shm_seg_t seg = 0;
    // Null means shared memory is not available, and the plain request below takes over.
    if (std::uint8_t* shared = shm_.get(c(), stride * h, &seg)) {
      xcb_generic_error_t* raw = nullptr;
      Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
          c(),
          xcb_shm_get_image(c(), drawable, static_cast<int16_t>(x), static_cast<int16_t>(y), w, h,
                            ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
          &raw));
      Error error(raw);
      // The reply arrives after the server has filled the segment, so the pixels may be read only
      // from here on.
      if (r) {
        zpixmap_to_rgba(shared, stride, w, h, layout, image.rgba.data());
        return image;
      }
      if (!usable()) return lumaquill::Error{lost()};
      // Shared memory that the server cannot use (another host, another IPC namespace): plain
      // requests from now on.
      if (error && error->error_code != XCB_MATCH && error->error_code != XCB_DRAWABLE) {
        shm_.mark_failed();
      } else if (error) {
        return lumaquill::Error{x_error("cannot read the pixels", error.get())};
      }
    }
    xcb_generic_error_t* raw = nullptr;
    Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
        c(),
        xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), w, h, ~0u),
        &raw));
    Error error(raw);
    // No reply and no error either means that the connection itself failed.
    if (!r) {
      if (error) return lumaquill::Error{x_error("cannot read the pixels", error.get())};
      return lumaquill::Error{lost()};
    }
    // The conversion reads stride * h bytes, so a shorter reply has to be refused before it.
    if (static_cast<std::size_t>(xcb_get_image_data_length(r.get())) < stride * h) {
      return lumaquill::Error{std::string("the X server returned fewer pixels than asked for")};
    }
    zpixmap_to_rgba(xcb_get_image_data(r.get()), stride, w, h, layout, image.rgba.data());
    return image;
  }

  // Must stay declared before shm_: members are destroyed in reverse order, and ShmBuffer holds a
  // bare pointer to this connection that release() uses.
  std::unique_ptr<Connection> conn_;
  std::shared_ptr<Redirection> redirection_;
  xcb_atom_t atoms_[kAtomCount] = {};
  std::unordered_map<xcb_atom_t, std::string> type_names_;
  ShmBuffer shm_;
};

// Gives each session its own connection, while all of them share one Redirection. The redirection
// therefore outlives a single session, and later sessions do not repeat the repaint wait.
class X11CaptureLayer final : public CaptureLayer {
 public:
  SessionResult open_session() override {
    auto opened = connect_display();
    if (auto* error = std::get_if<std::string>(&opened)) return lumaquill::Error{*error};
    return std::make_unique<X11CaptureSession>(
        std::get<std::unique_ptr<Connection>>(std::move(opened)), redirection_);
  }

 private:
  std::shared_ptr<Redirection> redirection_ = std::make_shared<Redirection>();
};

}  // namespace

// Does not touch the display; a missing X server shows up as an error from open_session().
std::unique_ptr<CaptureLayer> make_x11_capture_layer() {
  return std::make_unique<X11CaptureLayer>();
}

}  // namespace lumaquill::platform
