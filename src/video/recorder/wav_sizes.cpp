/*
 * Repairs the two size fields of a WAV file from the length the file really has. Both public
 * functions open the file and let layout_of walk its chunks to find the data; set_wav_sizes then
 * works out both sizes and writes them in place, while wav_has_samples just compares lengths.
 * Neither trusts the stored data size, since that is the value that may be wrong.
 */
#include "video/recorder/wav_sizes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "base/unique_fd.h"

namespace lumaquill::video::recorder {
namespace {

// Builds the number byte by byte, lowest first, so the result does not depend on the machine's own
// byte order.
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A short read counts as a failure, so callers never look at a half-filled buffer.
bool read_at(int fd, void* into, std::size_t n, off_t at) {
  return ::pread(fd, into, n, at) == static_cast<ssize_t>(n);
}

std::string system_text(int error) { return std::system_category().message(error); }

// Where the data chunk's size field is, what the file's block size is, and its length.
struct WavLayout {
  off_t data_size_at = 0;
  std::uint64_t data_begin = 0;
  // Stays 1 when no usable "fmt " chunk comes before the data, which makes each byte count as a
  // whole frame.
  std::uint32_t block = 1;
  std::uint64_t file_size = 0;
  std::uint32_t riff_size = 0;
  std::uint32_t data_size = 0;
};

// Gives nothing for a file that cannot be read, has no RIFF/WAVE head, or ends before a data
// chunk's 8-byte header.
std::optional<WavLayout> layout_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  WavLayout out;
  out.file_size = static_cast<std::uint64_t>(st.st_size);
  unsigned char head[12];
  if (!read_at(fd, head, sizeof head, 0) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  out.riff_size = le32(head + 4);
  // Chunks one after another; the sizes of those before the data are whole.
  std::uint64_t at = 12;
  while (at + 8 <= out.file_size) {
    unsigned char chunk[8];
    if (!read_at(fd, chunk, sizeof chunk, static_cast<off_t>(at))) return std::nullopt;
    const std::uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      unsigned char fmt[16];
      if (!read_at(fd, fmt, sizeof fmt, static_cast<off_t>(at + 8))) return std::nullopt;
      const std::uint32_t block = static_cast<std::uint32_t>(fmt[12]) | (fmt[13] << 8);
      // Callers divide by the block size, so a zero in the file becomes 1.
      out.block = block == 0 ? 1 : block;
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      out.data_size_at = static_cast<off_t>(at + 4);
      out.data_begin = at + 8;
      out.data_size = size;
      return out;
    }
    // A chunk of odd size is followed by one padding byte that its size leaves out: a size of 5
    // moves on by 14.
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

Result<bool> set_wav_sizes(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.ok()) return Error{"cannot open " + path.string() + ": " + system_text(errno)};
  const auto layout = layout_of(fd.get());
  if (!layout) return false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Cannot go below zero: layout_of accepts a data chunk only if its header lies within the file.
  // With 1047 bytes and data from 44, 1003 remain, and blocks of 4 cut that to 1000.
  std::uint64_t data = layout->file_size - layout->data_begin;
  data -= data % layout->block;
  // A file past what the fields can say keeps the largest whole size they hold.
  const std::uint64_t most = (kMax - (layout->data_begin - 8)) / layout->block * layout->block;
  data = std::min(data, most);
  // The RIFF size leaves out the file's first 8 bytes: data from 44 with 1000 bytes gives 1036.
  const auto riff = static_cast<std::uint32_t>(layout->data_begin - 8 + data);
  if (riff == layout->riff_size && data == layout->data_size) return false;
  unsigned char field[4];
  put_le32(field, riff);
  if (::pwrite(fd.get(), field, 4, 4) != 4) {
    return Error{"cannot write " + path.string() + ": " + system_text(errno)};
  }
  put_le32(field, static_cast<std::uint32_t>(data));
  if (::pwrite(fd.get(), field, 4, layout->data_size_at) != 4) {
    return Error{"cannot write " + path.string() + ": " + system_text(errno)};
  }
  return true;
}

bool wav_has_samples(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return false;
  const auto layout = layout_of(fd.get());
  // Goes by the file's length, so it answers correctly before the sizes are set too.
  return layout && layout->file_size >= layout->data_begin + layout->block;
}

}  // namespace lumaquill::video::recorder
