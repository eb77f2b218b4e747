#pragma once

#include <functional>

#include "platform/clock/clock.h"

namespace lumaquill::testing {

// A clock that only moves when its user sleeps: every sleep returns at once with the clock at
// the wake-up time, after `on_sleep` has seen it (and may move the clock further, a stall).
class FakeClock final : public platform::Clock {
 public:
  Instant now() override { return now_; }
  void sleep_until(Instant when) override {
    if (when > now_) now_ = when;
    if (on_sleep) on_sleep(now_);
  }
  void advance(std::chrono::nanoseconds span) { now_ += span; }
  std::function<void(Instant)> on_sleep;

 private:
  Instant now_{std::chrono::seconds(1000)};
};

}  // namespace lumaquill::testing
