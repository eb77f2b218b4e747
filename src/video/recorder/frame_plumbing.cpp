#include "video/recorder/frame_plumbing.h"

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

std::optional<FrameSize> FrameSizeSignal::get() {
  std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace lumaquill::video::recorder
