#include "audio/voiceover/voiceover_writer.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "audio/voiceover/voiceover_wav.h"

namespace lumaquill::audio::voiceover {
namespace {

// A failure's errno, or 0 once every byte is written.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Whether a copy call is missing for this pair of files, so the next way should be tried.
bool unsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// `size` bytes of `from` from its start to `to` at its file offset: in the kernel where it can,
// else through a buffer. A failure's errno, or 0.
int copy_samples(int from, int to, std::uint64_t size) {
  off_t at = 0;
  bool by_range = true;
  bool by_sendfile = true;
  std::vector<std::uint8_t> buffer;
  while (static_cast<std::uint64_t>(at) < size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(size - static_cast<std::uint64_t>(at), 1 << 30));
    ssize_t n = -1;
    if (by_range) {
      n = ::copy_file_range(from, &at, to, nullptr, want, 0);
      if (n < 0 && unsupported(errno) && at == 0) {
        by_range = false;
        continue;
      }
    } else if (by_sendfile) {
      n = ::sendfile(to, from, &at, want);
      if (n < 0 && unsupported(errno) && at == 0) {
        by_sendfile = false;
        continue;
      }
    } else {
      buffer.resize(std::min<std::size_t>(want, 1 << 20));
      n = ::pread(from, buffer.data(), buffer.size(), at);
      if (n > 0) {
        if (const int error = write_all(to, buffer.data(), static_cast<std::size_t>(n))) {
          return error;
        }
        at += n;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the spool is shorter than its count: never expected
  }
  return 0;
}

}  // namespace

Result<void> write_take_file(UniqueFd file, const std::string& path, const TakeSamples& samples) {
  const auto header = float_wav_header(samples.sample_rate, samples.channels,
                                       static_cast<std::uint32_t>(samples.bytes));
  int error = write_all(file.get(), header.data(), header.size());
  if (error == 0) error = copy_samples(samples.spool.get(), file.get(), samples.bytes);
  if (error == 0 && ::close(file.release()) != 0) error = errno;
  if (error == 0) return Ok{};
  file.reset();
  ::unlink(path.c_str());
  return Error{std::generic_category().message(error)};
}

}  // namespace lumaquill::audio::voiceover
