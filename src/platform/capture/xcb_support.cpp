/*
 * Opens the X display, describes how the server lays out pixels, and manages a shared memory
 * segment into which the server can write images. A capture asks pixel_layout() for the format,
 * works out the size it needs and gets a segment from ShmBuffer, which is kept for later captures
 * and replaced only when too small. Once attaching has failed, the buffer returns null from then
 * on, so callers need another way to read pixels.
 */
#include "platform/capture/xcb_support.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

namespace lumaquill::platform {

// The error must not be null. A refused image read becomes "cannot read the pixels (X BadMatch,
// code 8, request 73.0)".
std::string x_error(const std::string& what, const xcb_generic_error_t* e) {
  const char* name = "error";
  switch (e->error_code) {
    case XCB_WINDOW:
      name = "BadWindow";
      break;
    case XCB_MATCH:
      name = "BadMatch";
      break;
    case XCB_DRAWABLE:
      name = "BadDrawable";
      break;
    case XCB_ALLOC:
      name = "BadAlloc";
      break;
    case XCB_ACCESS:
      name = "BadAccess";
      break;
    case XCB_VALUE:
      name = "BadValue";
      break;
    default:
      break;
  }
  return what + " (X " + name + ", code " + std::to_string(e->error_code) + ", request " +
         std::to_string(e->major_code) + "." + std::to_string(e->minor_code) + ")";
}

std::variant<std::unique_ptr<Connection>, std::string> connect_display() {
  auto conn = std::make_unique<Connection>();
  int screen_number = 0;
  // xcb_connect never returns null; failure shows only in the connection's error state.
  conn->c = xcb_connect(nullptr, &screen_number);
  if (conn->broken()) {
    const char* display = std::getenv("DISPLAY");
    return "cannot open the X display " + std::string(display ? display : "(DISPLAY is unset)");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn->c));
  // Display ":0.1" gives screen number 1, so one step is taken.
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) return std::string("the X display has no such screen");
  conn->screen = it.data;
  return conn;
}

// The pointer holds until a larger request replaces the segment.
std::uint8_t* ShmBuffer::get(xcb_connection_t* c, std::size_t size, xcb_shm_seg_t* seg) {
  if (failed_) return nullptr;
  if (size_ < size) {
    release();
    if (!attach(c, size)) {
      failed_ = true;
      return nullptr;
    }
  }
  *seg = seg_;
  return data_;
}

bool ShmBuffer::attach(xcb_connection_t* c, std::size_t size) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext == nullptr || !ext->present) return false;
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* data = shmat(id, nullptr, 0);
  if (data == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t seg = xcb_generate_id(c);
  // Waiting for the answer ensures the server has attached before the segment is marked for
  // removal. The final 0 asks for write access, which the server needs to store pixels.
  XcbError error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
  // Marked for removal now: it goes away once both sides have detached, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (error) {
    shmdt(data);
    return false;
  }
  conn_ = c;
  seg_ = seg;
  data_ = static_cast<std::uint8_t*>(data);
  size_ = size;
  return true;
}

void ShmBuffer::release() {
  if (data_ == nullptr) return;
  // A broken connection cannot carry the detach, but the local mapping must still go.
  if (conn_ != nullptr && xcb_connection_has_error(conn_) == 0) {
    xcb_shm_detach(conn_, seg_);
    xcb_flush(conn_);
  }
  shmdt(data_);
  data_ = nullptr;
  size_ = 0;
}

PixelLayout pixel_layout(const Connection& conn, std::uint8_t depth, xcb_visualid_t visual_id,
                         int* pad) {
  PixelLayout layout;
  const xcb_setup_t* setup = xcb_get_setup(conn.c);
  layout.lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  layout.bits_per_pixel = depth;
  *pad = setup->bitmap_format_scanline_pad;
  // Depth and storage size differ: depth 24 is commonly stored in 32 bits per pixel.
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) {
      layout.bits_per_pixel = it.data->bits_per_pixel;
      *pad = it.data->scanline_pad;
    }
  }
  for (auto d = xcb_screen_allowed_depths_iterator(conn.screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == visual_id) {
        layout.red_mask = v.data->red_mask;
        layout.green_mask = v.data->green_mask;
        layout.blue_mask = v.data->blue_mask;
      }
    }
  }
  // By convention, 32-bit windows hold colours already multiplied by alpha.
  layout.premultiplied_alpha = depth == 32;
  return layout;
}

}  // namespace lumaquill::platform
