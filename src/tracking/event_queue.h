#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "tracking/tracking_event.h"

namespace lumaquill::tracking {

// Events on their way from the input threads to one reader. Bounded so that a reader that
// falls behind costs dropped events rather than memory; pushing never waits for the reader.
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when the queue is full (the event is counted as dropped) or closed.
  bool push(TrackingEvent event);
  // No more events are taken; the reader still gets what is queued.
  void close();

  // Moves everything queued into `into` (which must be empty), waiting first until something is
  // queued, the queue is closed or `deadline` passes (no deadline: no limit). True once the
  // queue is closed and `into` holds the last of it.
  bool take(std::vector<TrackingEvent>& into,
            std::optional<std::chrono::steady_clock::time_point> deadline);

  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<TrackingEvent> queued_;
  bool closed_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace lumaquill::tracking
