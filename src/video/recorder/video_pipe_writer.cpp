#include "video/recorder/video_pipe_writer.h"

#include <fcntl.h>
#include <sys/uio.h>

#include <cerrno>
#include <system_error>

#include "platform/process/child_process.h"

namespace lumaquill::video::recorder {

VideoPipeWriter::VideoPipeWriter(int fd) : fd_(fd) {
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  capacity_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  // Without the pipe's size there is no telling when the pages are read: copy instead.
  splice_ = capacity_ > 0;
}

Result<void> VideoPipeWriter::splice_all(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    iovec part{const_cast<std::uint8_t*>(data), size};
    const ssize_t n = ::vmsplice(fd_, &part, 1, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS) {  // not a pipe after all: copy the rest
        splice_ = false;
        return platform::process::write_all(fd_, data, size);
      }
      return Error{std::system_category().message(errno)};
    }
    if (n == 0) return Error{"the pipe accepted no bytes"};
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Ok{};
}

Result<void> VideoPipeWriter::write_bytes(std::string_view bytes) {
  auto done = platform::process::write_all(fd_, bytes.data(), bytes.size());
  if (done) written_ += bytes.size();
  return done;
}

Result<void> VideoPipeWriter::write(const platform::SharedFrame& frame) {
  if (!splice_) return platform::process::write_all(fd_, frame->data(), frame->size());
  auto done = splice_all(frame->data(), frame->size());
  if (!done) return done;
  written_ += frame->size();
  held_.emplace_back(frame, written_);
  // Bytes written before the last `capacity_` have left the pipe.
  while (!held_.empty() && held_.front().second + capacity_ <= written_) held_.pop_front();
  return Ok{};
}

}  // namespace lumaquill::video::recorder
