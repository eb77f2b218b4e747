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

// The paced frames on their way to the encoder, bounded in bytes so a slow encoder costs
// dropped frames rather than memory. Written buffers come back for reuse, so a steady
// recording allocates nothing per frame.
class FrameQueue final : public platform::FrameFeed {
 public:
  // `capacity` bytes may wait at once (at least one frame always fits).
  void set_capacity(std::size_t capacity);

  // Producer side: a buffer of `bytes` bytes, reused when one is free (its contents are stale).
  FrameBuffer take_buffer(std::size_t bytes);
  // Whether a frame of `bytes` bytes would be accepted now.
  bool has_room(std::size_t bytes);
  // Queues the frame; false (the frame handed back through `frame`) when full or closed.
  bool push(FrameBuffer& frame);
  // No more frames: the consumer drains what is queued, then sees the end.
  void close();

  // Consumer side.
  std::optional<FrameBuffer> next() override;
  void recycle(FrameBuffer buffer) override;
  // The consumer is gone: pushes fail from now on and queued frames are freed.
  void abandon();

  bool abandoned();
  std::size_t queued_bytes();

 private:
  bool fits(std::size_t bytes) const;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<FrameBuffer> frames_;
  std::vector<FrameBuffer> free_;
  std::size_t capacity_ = 0;
  std::size_t queued_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace lumaquill::video::recorder
