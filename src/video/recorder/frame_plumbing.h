#pragma once

// What the capture thread hands the pacing thread: the output size, published once, and the
// newest frame.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/encoder/encoder_sink.h"
#include "platform/encoder/frame_layout.h"

namespace lumaquill::video::recorder {

struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  platform::FrameLayout layout() const { return {width, height}; }
  std::uint64_t bytes() const { return layout().bytes(); }
  bool operator==(const FrameSize&) const = default;
};

// The output size of every frame of a recording, fixed by its first accepted frame.
class FrameSizeSignal {
 public:
  // Stores `size` unless one is stored already; returns the stored one.
  FrameSize publish(FrameSize size);
  // Waits for the size; none when `stop` is requested first.
  std::optional<FrameSize> wait(std::stop_token stop);
  std::optional<FrameSize> get();

 private:
  std::mutex mutex_;
  std::condition_variable_any published_;
  std::optional<FrameSize> size_;
};

// The newest accepted frames, each with the time it was grabbed, in the paced frames' yuv420p
// layout. The pacer queues the pictures themselves; the capture writes each new frame
// into a buffer nobody else holds. A few are kept, so that a tick looked at late still finds
// the picture grabbed for it.
class LatestFrame {
 public:
  static constexpr std::size_t kKept = 3;
  using Instant = std::chrono::steady_clock::time_point;

  void put(FrameSize size, platform::SharedFrame frame, Instant captured_at);
  // The newest frame grabbed before `before`, else the oldest kept; none when no frame of
  // `size` is kept.
  platform::SharedFrame pick(FrameSize size, Instant before);
  platform::SharedFrame newest();
  FrameSize size();

 private:
  struct Stamped {
    platform::SharedFrame frame;
    Instant captured_at;
  };
  std::mutex mutex_;
  FrameSize size_;
  std::deque<Stamped> frames_;  // oldest first
};

// The capture thread's frame buffers: one is taken again once every queue, encoder and slot
// has let go of it, so a recording allocates only while its queue fills up. What a hold-up
// made is given back once a spell of `kShrinkAfter` takes has always found more idle buffers
// than the one taken and `kSpare`: steady going, whose frames in flight come and go, never
// frees a buffer only to allocate it again at the next frame.
class FramePool {
 public:
  static constexpr std::size_t kSpare = 1;
  static constexpr std::size_t kShrinkAfter = 30;

  // A buffer of `bytes` bytes that no one else holds (its contents are stale).
  std::shared_ptr<platform::FrameBuffer> take(std::size_t bytes);
  // Buffers kept, held or not.
  std::size_t size() const;

 private:
  void give_back(std::size_t count);

  std::vector<std::shared_ptr<platform::FrameBuffer>> buffers_;
  std::size_t takes_ = 0;
  std::size_t fewest_idle_ = SIZE_MAX;  // over the spell so far
};

}  // namespace lumaquill::video::recorder
