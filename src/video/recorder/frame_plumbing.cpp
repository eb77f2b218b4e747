#include "video/recorder/frame_plumbing.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>

namespace lumaquill::video::recorder {

FrameSize FrameSizeSignal::publish(FrameSize size) {
  std::lock_guard lock(mutex_);
  if (!size_) {
    size_ = size;
    published_.notify_all();
  }
  return *size_;
}

std::optional<FrameSize> FrameSizeSignal::wait(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  if (!published_.wait(lock, stop, [this] { return size_.has_value(); })) return std::nullopt;
  return size_;
}

std::shared_ptr<platform::FrameBuffer> FramePool::take(std::size_t bytes) {
  std::shared_ptr<platform::FrameBuffer> found;
  std::size_t idle = 0;
  for (const auto& buffer : buffers_) {
    // Only this pool hands out copies, so a count of one cannot rise behind our back.
    if (buffer.use_count() != 1) continue;
    ++idle;
    if (!found) found = buffer;
  }
  fewest_idle_ = std::min(fewest_idle_, idle);
  if (++takes_ >= kShrinkAfter) {
    if (fewest_idle_ > 1 + kSpare) give_back(fewest_idle_ - 1 - kSpare);
    takes_ = 0;
    fewest_idle_ = SIZE_MAX;
  }
  if (found) {
    // The fence orders our writes after the last holder's reads.
    std::atomic_thread_fence(std::memory_order_acquire);
    found->resize(bytes);
    return found;
  }
  buffers_.push_back(std::make_shared<platform::FrameBuffer>(bytes));
  return buffers_.back();
}

void FramePool::give_back(std::size_t count) {
  // The buffer being taken is held by the caller's copy, so only truly idle ones go.
  for (auto it = buffers_.begin(); it != buffers_.end() && count > 0;) {
    if (it->use_count() == 1) {
      it = buffers_.erase(it);
      --count;
    } else {
      ++it;
    }
  }
  // Freed frames sit in the allocator's heap (large ones no longer get pages of their own once
  // one has been freed); handing their pages back is what lowers the memory.
  malloc_trim(0);
}

std::size_t FramePool::size() const { return buffers_.size(); }

void LatestFrame::put(FrameSize size, platform::SharedFrame frame, Instant captured_at) {
  std::lock_guard lock(mutex_);
  // A new size (a window that changed) makes the older pictures useless.
  if (size != size_) frames_.clear();
  size_ = size;
  frames_.push_back({std::move(frame), captured_at});
  while (frames_.size() > kKept) frames_.pop_front();
}

platform::SharedFrame LatestFrame::pick(FrameSize size, Instant before) {
  std::lock_guard lock(mutex_);
  if (frames_.empty() || size_ != size) return nullptr;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    if (it->captured_at < before) return it->frame;
  }
  return frames_.front().frame;
}

platform::SharedFrame LatestFrame::newest() {
  std::lock_guard lock(mutex_);
  return frames_.empty() ? nullptr : frames_.back().frame;
}

FrameSize LatestFrame::size() {
  std::lock_guard lock(mutex_);
  return size_;
}

std::optional<FrameSize> FrameSizeSignal::get() {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace lumaquill::video::recorder
