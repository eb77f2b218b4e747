#include "platform/frames/frame_schedule.h"

namespace lumaquill::platform {
namespace {

// Tick k (of any sign) of a schedule anchored at zero.
std::chrono::nanoseconds tick(std::int64_t k, std::uint64_t fps) {
  return k >= 0 ? tick_offset(static_cast<std::uint64_t>(k), fps)
                : -tick_offset(static_cast<std::uint64_t>(-k), fps);
}

}  // namespace

void FrameSchedule::set_anchor(Instant anchor) {
  std::lock_guard lock(mutex_);
  anchor_ = anchor;
}

FrameSchedule::Instant FrameSchedule::next_after(Instant after) {
  std::lock_guard lock(mutex_);
  const std::int64_t since = std::chrono::nanoseconds(after - anchor_).count();
  const auto rate = static_cast<std::int64_t>(fps_);
  // A guess within a tick of the answer, then settled on the exact (rounded-down) tick times.
  std::int64_t k = since / 1'000'000'000 * rate + (since % 1'000'000'000) * rate / 1'000'000'000;
  while (anchor_ + tick(k, fps_) > after) --k;
  while (anchor_ + tick(k, fps_) <= after) ++k;
  return anchor_ + tick(k, fps_);
}

}  // namespace lumaquill::platform
