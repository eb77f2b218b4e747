#pragma once

// What the X11 backends share on XCB: replies freed on scope exit, X errors as text, a display
// connection, shared-memory segments for image reads and the pixel layout of a drawable.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "platform/capture/pixel_format.h"

namespace lumaquill::platform {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;
using XcbError = Reply<xcb_generic_error_t>;

// "what (X BadWindow, code 3, request 20.0)".
std::string x_error(const std::string& what, const xcb_generic_error_t* e);

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (c != nullptr) xcb_disconnect(c);
  }
  bool broken() const { return c == nullptr || xcb_connection_has_error(c) != 0; }
};

// A connection to $DISPLAY's screen, or why there is none.
std::variant<std::unique_ptr<Connection>, std::string> connect_display();

// A shared-memory segment attached to one connection, reused while it is large enough.
class ShmBuffer {
 public:
  ShmBuffer() = default;
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;
  ~ShmBuffer() { release(); }

  // Nothing when shared memory cannot be used with this server (a remote display).
  std::uint8_t* get(xcb_connection_t* c, std::size_t size, xcb_shm_seg_t* seg);
  void mark_failed() {
    failed_ = true;
    release();
  }

 private:
  bool attach(xcb_connection_t* c, std::size_t size);
  void release();

  xcb_connection_t* conn_ = nullptr;
  xcb_shm_seg_t seg_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool failed_ = false;
};

// How the server lays out ZPixmap images of a drawable of `depth` and `visual`; `*pad` gets the
// scanline padding in bits.
PixelLayout pixel_layout(const Connection& conn, std::uint8_t depth, xcb_visualid_t visual,
                         int* pad);

}  // namespace lumaquill::platform
