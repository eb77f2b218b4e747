#pragma once

#include <chrono>
#include <memory>

namespace lumaquill::platform {

// The monotonic clock the recording threads pace themselves by; tests swap in one they drive.
class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual Instant now() = 0;
  // Returns at `when` or soon after; at once when that has passed.
  virtual void sleep_until(Instant when) = 0;
  void sleep_for(std::chrono::nanoseconds span) { sleep_until(now() + span); }
};

// std::chrono::steady_clock and a real sleep.
std::shared_ptr<Clock> make_steady_clock();

}  // namespace lumaquill::platform
