#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/clock/clock.h"

namespace lumaquill::platform {

// When tick k of a run of ticks falls, counted from the run's anchor: exact in nanoseconds,
// so a recording's frames add up to its length at any rate.
constexpr std::chrono::nanoseconds tick_offset(std::uint64_t k, std::uint64_t fps) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(k * 1'000'000'000ull / fps));
}

// A recording's ticks: k frames after the anchor, for every whole k (also before the anchor).
// The recording sets the anchor as its time starts and again at each resume; the capture takes
// its pictures at these ticks, so the picture a tick stands for is grabbed at that moment.
class FrameSchedule {
 public:
  using Instant = Clock::Instant;

  FrameSchedule(std::uint64_t fps, Instant anchor) : fps_(fps), anchor_(anchor) {}

  std::uint64_t fps() const { return fps_; }
  std::chrono::nanoseconds interval() const { return tick_offset(1, fps_); }
  void set_anchor(Instant anchor);
  // The first tick strictly after `after`.
  Instant next_after(Instant after);

 private:
  const std::uint64_t fps_;
  std::mutex mutex_;
  Instant anchor_;
};

}  // namespace lumaquill::platform
