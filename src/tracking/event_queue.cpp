#include "tracking/event_queue.h"

#include <utility>

namespace lumaquill::tracking {

bool EventQueue::push(TrackingEvent event) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (queued_.size() >= capacity_) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    // The reader takes everything at once, so it only ever waits on an empty queue.
    wake = queued_.empty();
    queued_.push_back(std::move(event));
  }
  if (wake) ready_.notify_one();
  return true;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_one();
}

bool EventQueue::take(std::vector<TrackingEvent>& into,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return closed_ || !queued_.empty(); };
  if (deadline) {
    ready_.wait_until(lock, *deadline, ready);
  } else {
    ready_.wait(lock, ready);
  }
  // Swapping hands the reader's emptied buffer back, so the two buffers are reused.
  into.swap(queued_);
  return closed_;
}

}  // namespace lumaquill::tracking
