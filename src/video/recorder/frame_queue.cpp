/*
 * Passes frames from a producer to a consumer through a deque under one mutex, with a byte count
 * that push raises and next lowers. A push never waits for room, while next blocks until there is
 * a frame, a close or an abandon. After a close the queued frames still drain; after an abandon
 * nothing more comes out.
 */
#include "video/recorder/frame_queue.h"

#include <algorithm>

namespace lumaquill::video::recorder {

void FrameQueue::set_capacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
}

bool FrameQueue::fits(std::size_t bytes) const {
  // The caller holds the mutex. With a capacity of 100 and 60 queued, 50 more are refused, yet 150
  // enter an empty queue.
  return !closed_ && !abandoned_ && (frames_.empty() || queued_ + bytes <= capacity_);
}

bool FrameQueue::push(SharedFrame frame, std::uint64_t tick) {
  {
    std::lock_guard lock(mutex_);
    if (!frame || !fits(frame->size())) return false;
    queued_ += frame->size();
    peak_ = std::max(peak_, queued_);
    frames_.push_back({std::move(frame), tick});
  }
  ready_.notify_one();
  return true;
}

std::uint64_t FrameQueue::drop_queued() {
  // Declared outside the lock's block, so the pictures are released after the mutex is.
  std::deque<PacedFrame> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(frames_);
    queued_ = 0;
  }
  return dropped.size();
}

void FrameQueue::close(std::uint64_t ticks) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ticks_ = ticks;
  }
  ready_.notify_all();
}

std::optional<PacedFrame> FrameQueue::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !frames_.empty() || closed_ || abandoned_; });
  if (abandoned_) return std::nullopt;
  if (frames_.empty()) {
    // The end: the last picture stands until the recording's last tick.
    if (!last_out_ || last_out_->tick + 1 >= ticks_) return std::nullopt;
    // With the last frame at tick 6 and 10 ticks, it goes out again at tick 9; the next call finds
    // 9 + 1 >= 10 and ends.
    last_out_->tick = ticks_ - 1;
    return last_out_;
  }
  PacedFrame frame = std::move(frames_.front());
  frames_.pop_front();
  queued_ -= frame.picture->size();
  last_out_ = frame;
  return frame;
}

void FrameQueue::abandon() {
  std::deque<PacedFrame> dropped;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(frames_);
    queued_ = 0;
    last_out_.reset();
  }
  ready_.notify_all();
}

bool FrameQueue::abandoned() {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

std::size_t FrameQueue::queued_bytes() {
  std::lock_guard lock(mutex_);
  return queued_;
}

std::size_t FrameQueue::queued_frames() {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

std::size_t FrameQueue::peak_bytes() {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace lumaquill::video::recorder
