/*
 * Reads regular files under a byte limit, whole or as a stream. Both ways first ask fstat for the
 * type and the reported size and refuse on either, then count the bytes that really arrive,
 * because a file can hold more than it reports. The path overload only opens and closes the file
 * around the descriptor overload. The streaming way wraps the descriptor in a private stream
 * buffer that remembers why it stopped, which is looked up once the callback has returned.
 */
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <system_error>
#include <vector>

namespace lumaquill::platform {
namespace {

// Growth step for files that report no size (/proc and the like).
constexpr std::uint64_t kChunk = 65536;

std::string system_text(int error) { return std::system_category().message(error); }

// "4 KiB", "256 MiB", or the exact count when no unit divides it.
std::string size_text(std::uint64_t bytes) {
  // Largest unit first, so 268435456 gives "256 MiB" and not a count of KiB; 1536 is no whole
  // number of KiB and stays "1536 bytes".
  constexpr std::pair<std::uint64_t, const char*> kUnits[] = {
      {std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {1024, "KiB"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + " " + name;
  }
  return std::to_string(bytes) + " bytes";
}

Error too_large(std::uint64_t max_bytes) {
  return Error{"the file is larger than " + size_text(max_bytes)};
}

// The file's bytes in pieces of kChunk, ending past `max_bytes` or at a read error.
class BoundedFileBuffer final : public std::streambuf {
 public:
  BoundedFileBuffer(int fd, std::uint64_t max_bytes) : fd_(fd), max_bytes_(max_bytes) {}

  const std::optional<Error>& error() const { return error_; }

 protected:
  // The stream calls this when its current piece is used up. A stored error ends the stream for
  // good: later calls return the end without touching the descriptor again.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (error_) return traits_type::eof();
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error_ = Error{system_text(errno)};
      return traits_type::eof();
    }
    // Counted before the piece is handed out, so the piece that crosses the limit is dropped
    // whole. With a limit of 100000 and full reads, the reader gets 65536 bytes and then the end.
    used_ += static_cast<std::uint64_t>(n);
    if (used_ > max_bytes_) {
      error_ = too_large(max_bytes_);
      return traits_type::eof();
    }
    if (n == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  // Borrowed: the buffer never closes it.
  int fd_;
  std::uint64_t max_bytes_;
  std::uint64_t used_ = 0;
  std::optional<Error> error_;
  std::vector<char> buffer_ = std::vector<char>(kChunk);
};

}  // namespace

Result<void> stream_regular_file(int fd, std::uint64_t max_bytes,
                                 const std::function<void(std::istream&)>& read) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{system_text(errno)};
  if (auto refusal = mode_refusal(st.st_mode)) return Error{std::move(*refusal)};
  // st_size is signed; a negative value cast directly would become a huge unsigned one, so it is
  // raised to 0 first.
  if (static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)) > max_bytes) {
    return too_large(max_bytes);
  }
  BoundedFileBuffer buffer(fd, max_bytes);
  std::istream in(&buffer);
  read(in);
  // The callback sees a read error or the limit as a plain end of stream, so the real cause is
  // taken from the buffer here. Only bytes the callback pulled have been counted.
  if (buffer.error()) return *buffer.error();
  return {};
}

std::optional<std::string> mode_refusal(unsigned mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return system_text(EISDIR);
  const char* kind = S_ISFIFO(mode)   ? "a named pipe"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISLNK(mode)  ? "a symbolic link"
                                      : "of an unknown kind";
  return std::string("not a regular file but ") + kind;
}

template <class Bytes>
Result<Bytes> read_regular_file(int fd, std::uint64_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{system_text(errno)};
  if (auto refusal = mode_refusal(st.st_mode)) return Error{std::move(*refusal)};
  const auto reported = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (reported > max_bytes) return too_large(max_bytes);
  // One byte more than allowed is room enough to notice a file longer than it says.
  const std::uint64_t cap = max_bytes + 1;
  Bytes bytes;
  // The extra byte lets the end be found without growing: a reported size of 10 gives 11 bytes,
  // the first read can fill 10 and the next returns 0. A reported 0 starts with kChunk, or cap if
  // that is smaller.
  bytes.resize(static_cast<size_t>(std::min(cap, reported > 0 ? reported + 1 : kChunk)));
  std::uint64_t used = 0;
  for (;;) {
    // A full buffer at cap already proves the file too large, and the check after the loop refuses
    // it. Below cap it doubles, to at least kChunk.
    if (used == bytes.size()) {
      if (bytes.size() >= cap) break;
      bytes.resize(static_cast<size_t>(std::min(cap, std::max<std::uint64_t>(2 * used, kChunk))));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN too: a file that would make the reader wait is not waited for.
    if (n < 0) return Error{system_text(errno)};
    if (n == 0) break;
    used += static_cast<std::uint64_t>(n);
  }
  if (used > max_bytes) return too_large(max_bytes);
  bytes.resize(static_cast<size_t>(used));
  return bytes;
}

template <class Bytes>
Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Opening a pipe for reading would wait for a writer; without blocking it returns at once,
  // and the reader then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error{system_text(errno)};
  // Any error text is made before the close, so a changed errno cannot alter it.
  auto result = read_regular_file<Bytes>(fd, max_bytes);
  ::close(fd);
  return result;
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here; a new Bytes type needs its own pair of lines.
template Result<std::string> read_regular_file(int, std::uint64_t);
template Result<std::vector<std::uint8_t>> read_regular_file(int, std::uint64_t);
template Result<std::string> read_regular_file(const std::filesystem::path&, std::uint64_t);
template Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path&,
                                                             std::uint64_t);

}  // namespace lumaquill::platform
