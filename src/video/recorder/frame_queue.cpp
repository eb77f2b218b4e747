#include "video/recorder/frame_queue.h"

#include <algorithm>

namespace lumaquill::video::recorder {

void FrameQueue::set_capacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
}

bool FrameQueue::fits(std::size_t bytes) const {
  return !closed_ && !abandoned_ && (frames_.empty() || queued_ + bytes <= capacity_);
}

bool FrameQueue::push(SharedFrame frame) {
  {
    std::lock_guard lock(mutex_);
    if (!frame || !fits(frame->size())) return false;
    queued_ += frame->size();
    peak_ = std::max(peak_, queued_);
    frames_.push_back({std::move(frame)});
  }
  ready_.notify_one();
  return true;
}

bool FrameQueue::repeat_last(std::uint64_t times) {
  std::lock_guard lock(mutex_);
  if (closed_ || abandoned_ || frames_.empty()) return false;
  frames_.back().times += times;
  return true;
}

void FrameQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

SharedFrame FrameQueue::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !frames_.empty() || closed_ || abandoned_; });
  if (frames_.empty() || abandoned_) return nullptr;
  Entry& front = frames_.front();
  if (--front.times > 0) return front.frame;
  SharedFrame frame = std::move(front.frame);
  frames_.pop_front();
  queued_ -= frame->size();
  return frame;
}

void FrameQueue::abandon() {
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(frames_);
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

std::size_t FrameQueue::peak_bytes() {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace lumaquill::video::recorder
