#include "video/recorder/frame_queue.h"

namespace lumaquill::video::recorder {

void FrameQueue::set_capacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
}

bool FrameQueue::fits(std::size_t bytes) const {
  return !closed_ && !abandoned_ && (frames_.empty() || queued_ + bytes <= capacity_);
}

FrameBuffer FrameQueue::take_buffer(std::size_t bytes) {
  FrameBuffer buffer;
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  // A size change leaves old buffers that are too small; resize reuses what it can.
  buffer.resize(bytes);
  return buffer;
}

bool FrameQueue::has_room(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  return fits(bytes);
}

bool FrameQueue::push(FrameBuffer& frame) {
  {
    std::lock_guard lock(mutex_);
    if (!fits(frame.size())) return false;
    queued_ += frame.size();
    frames_.push_back(std::move(frame));
  }
  ready_.notify_one();
  return true;
}

void FrameQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<FrameBuffer> FrameQueue::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !frames_.empty() || closed_ || abandoned_; });
  if (frames_.empty() || abandoned_) return std::nullopt;
  FrameBuffer frame = std::move(frames_.front());
  frames_.pop_front();
  queued_ -= frame.size();
  return frame;
}

void FrameQueue::recycle(FrameBuffer buffer) {
  std::lock_guard lock(mutex_);
  // Enough spares for a full queue and the frame in each hand; more would only hold memory.
  const std::size_t keep = buffer.empty() ? 0 : capacity_ / buffer.size() + 2;
  if (!abandoned_ && free_.size() < keep) free_.push_back(std::move(buffer));
}

void FrameQueue::abandon() {
  std::deque<FrameBuffer> dropped;
  std::vector<FrameBuffer> spares;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(frames_);
    spares.swap(free_);
    queued_ = 0;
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

}  // namespace lumaquill::video::recorder
