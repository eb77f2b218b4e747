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
using platform::PacedFrame;
using platform::SharedFrame;

// The paced frames on their way to the encoder, each with its tick, bounded in bytes so a slow
// encoder costs frames rather than memory: a tick that finds no room is left to the frame
// before it, by time, and nothing waits to be made up.
class FrameQueue final : public platform::FrameFeed {
 public:
  // `capacity` bytes may wait at once (at least one frame always fits).
  void set_capacity(std::size_t capacity);

  // Producer side. Queues the frame for `tick` (later than any queued); false when full or
  // closed.
  bool push(SharedFrame frame, std::uint64_t tick);
  // Lets go of every queued frame (the consumer goes on with what comes after); returns how many.
  std::uint64_t drop_queued();
  // No more frames: the recording ended after `ticks` ticks. The consumer drains what is queued;
  // then, when the last frame it had stands for an earlier tick, it has that picture once more
  // at the last tick, so that the video lasts as long as the recording; then the end.
  void close(std::uint64_t ticks = 0);

  // Consumer side.
  std::optional<PacedFrame> next() override;
  // The consumer is gone: pushes fail from now on and queued frames are let go.
  void abandon() override;

  bool abandoned();
  std::size_t queued_bytes();
  std::size_t queued_frames();
  // The most bytes that waited at once.
  std::size_t peak_bytes();

 private:
  bool fits(std::size_t bytes) const;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PacedFrame> frames_;
  std::optional<PacedFrame> last_out_;
  std::size_t capacity_ = 0;
  std::size_t queued_ = 0;
  std::size_t peak_ = 0;
  std::uint64_t ticks_ = 0;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace lumaquill::video::recorder
