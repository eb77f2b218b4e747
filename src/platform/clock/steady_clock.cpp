/*
 * Paces callers by the standard monotonic clock: now() and sleep_until() share it, so changing the
 * system time shifts no deadline.
 */
#include <thread>

#include "platform/clock/clock.h"

namespace lumaquill::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  Instant now() override { return std::chrono::steady_clock::now(); }
  void sleep_until(Instant when) override { std::this_thread::sleep_until(when); }
};

}  // namespace

std::shared_ptr<Clock> make_steady_clock() { return std::make_shared<SteadyClock>(); }

}  // namespace lumaquill::platform
