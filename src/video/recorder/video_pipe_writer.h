#pragma once

// Frames into FFmpeg's video pipe without copying them: the pipe is handed the frame's pages
// (vmsplice) and FFmpeg copies them out as it reads, as it would read a file. A frame is held
// until the pipe can no longer hold any of its bytes, so its buffer is not reused while FFmpeg
// may still read it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "platform/encoder/encoder_sink.h"

namespace lumaquill::video::recorder {

// The most an unprivileged process may give a pipe by default: a frame crosses in a few
// writes instead of a hundred.
inline constexpr std::size_t kVideoPipeBytes = 1 << 20;

class VideoPipeWriter {
 public:
  // `fd` is the pipe's write end; the writer does not own it.
  explicit VideoPipeWriter(int fd);

  // The whole frame, or the system's error (EPIPE once FFmpeg has gone).
  Result<void> write(const platform::SharedFrame& frame);
  // A few bytes of framing, copied.
  Result<void> write_bytes(std::string_view bytes);

  // Frames the pipe may still hold; let go of them only once the reader has ended.
  std::size_t held() const { return held_.size(); }

 private:
  Result<void> splice_all(const std::uint8_t* data, std::size_t size);

  int fd_;
  std::uint64_t capacity_;
  std::uint64_t written_ = 0;
  bool splice_ = true;
  std::deque<std::pair<platform::SharedFrame, std::uint64_t>> held_;  // frame, end offset
};

}  // namespace lumaquill::video::recorder
