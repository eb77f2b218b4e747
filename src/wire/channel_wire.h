#pragma once

// What the core and its web-process extension agree on for the bridge channel, a faster way for
// bridge calls than the ipc scheme (whose replies WebKit moves in 8 KiB pieces, each its own
// message between the processes). A call is a user message from the page's web process to its
// view with the same request as a fetch would make; large bodies go in a sealed memory file
// passed along with the message instead of inside it. Header-only: the extension is a separate
// library and links nothing of the core.

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace lumaquill::channel {

// The file of the extension, in the extension folder beside the executable.
inline constexpr const char* kExtensionFolder = "web-extensions";
inline constexpr const char* kExtensionFile = "liblumaquill_web_channel.so";

// The page function the extension adds to pages of the app origin:
//   __LQ_CHANNEL__(path, headers, parts, done)
// path: "/" and the percent-encoded command; headers: a JSON object of header names and values;
// parts: Uint8Arrays that make up the body; done(status, contentType, body) is called once,
// with status 0 when the core did not take the call (the page then fetches instead) and -1 when
// the answer was lost (contentType holds why).
inline constexpr const char* kPageFunction = "__LQ_CHANNEL__";
// The page's function that says the engine's GStreamer is up: the web process then watches the
// media it makes from now on (its video sinks, its encoders).
inline constexpr const char* kMediaReadyFunction = "__LQ_MEDIA_READY__";
// In test runs only: the page's function that has the engine collect its garbage at once.
inline constexpr const char* kCollectFunction = "__LQ_COLLECT__";
inline constexpr const char* kAppPagePrefix = "lumaquill://localhost/";

inline constexpr const char* kMessageName = "lumaquill-invoke";
// Request: path, headers (JSON), body size, body (empty when in a memory file).
inline constexpr const char* kRequestType = "(sstay)";
// Reply: status, content type, body size, body (empty when in a memory file).
inline constexpr const char* kReplyType = "(ustay)";

// Bodies up to this size travel inside the message.
inline constexpr std::size_t kInlineMax = 64 * 1024;

// A message's byte array; GLib wants an address even for no elements.
inline GVariant* byte_array(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kNone = 0;
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size > 0 ? data : &kNone, size, 1);
}

// A sealed memory file holding `size` bytes that `fill(destination)` writes; -1 on failure.
// Sealed, so the side that maps it can trust its size and content while it reads.
template <class Fill>
int write_memory_file(std::size_t size, Fill&& fill) {
  const int fd = memfd_create("lumaquill-bridge", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (ok && size > 0) {
    // Populated at once: page by page, faults cost more than the copy on some machines.
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    ok = map != MAP_FAILED;
    if (ok) {
      fill(static_cast<std::uint8_t*>(map));
      munmap(map, size);
    }
  }
  ok = ok && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

// The first `size` bytes of a memory file sealed as above, mapped read-only while this lives;
// empty (and !ok()) when the file is not sealed against shrinking or is shorter.
class MappedBytes {
 public:
  MappedBytes(int fd, std::size_t size) : size_(size) {
    struct stat st {};
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || fstat(fd, &st) != 0 ||
        static_cast<std::size_t>(st.st_size) < size) {
      return;
    }
    if (size == 0) {
      ok_ = true;
      return;
    }
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) return;
    data_ = static_cast<const std::uint8_t*>(map);
    ok_ = true;
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes() {
    if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
  }

  bool ok() const { return ok_; }
  std::span<const std::uint8_t> bytes() const {
    return ok_ ? std::span<const std::uint8_t>(data_, data_ == nullptr ? 0 : size_)
               : std::span<const std::uint8_t>();
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_;
  bool ok_ = false;
};

}  // namespace lumaquill::channel
