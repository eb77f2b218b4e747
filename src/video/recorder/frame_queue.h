#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/encoder/encoder_sink.h"

namespace lumaquill::video::recorder {

using platform::FrameBuffer;
using platform::SharedFrame;

// The paced frames on their way to the encoder, bounded in bytes so a slow encoder costs
// dropped frames rather than memory. Each entry counts in full, also when it repeats a
// picture already queued; a tick that finds no room repeats the last entry for nothing.
class FrameQueue final : public platform::FrameFeed {
 public:
  // `capacity` bytes may wait at once (at least one frame always fits).
  void set_capacity(std::size_t capacity);

  // Producer side. Queues the frame; false when full or closed.
  bool push(SharedFrame frame);
  // The last queued frame goes `times` more times; false when none is queued or closed.
  bool repeat_last(std::uint64_t times = 1);
  // No more frames: the consumer drains what is queued, then sees the end.
  void close();

  // Consumer side.
  SharedFrame next() override;
  // The consumer is gone: pushes fail from now on and queued frames are let go.
  void abandon() override;

  bool abandoned();
  std::size_t queued_bytes();
  // The most bytes that waited at once.
  std::size_t peak_bytes();

 private:
  bool fits(std::size_t bytes) const;

  std::mutex mutex_;
  std::condition_variable ready_;
  struct Entry {
    SharedFrame frame;
    std::uint64_t times = 1;
  };
  std::deque<Entry> frames_;
  std::size_t capacity_ = 0;
  std::size_t queued_ = 0;
  std::size_t peak_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace lumaquill::video::recorder
