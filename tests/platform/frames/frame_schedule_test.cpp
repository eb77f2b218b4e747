#include "platform/frames/frame_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumaquill::platform {
namespace {

using namespace std::chrono_literals;
using Instant = FrameSchedule::Instant;

// The tick after a moment, on either side of the anchor, on a tick itself and an hour on, exact
// to the nanosecond at rates whose interval is not a whole number of them.
TEST(FrameScheduleTest, TheTickAfter) {
  const Instant anchor{1000s};
  struct Case {
    std::uint64_t fps;
    std::chrono::nanoseconds after, tick;
  };
  const std::vector<Case> cases{
      {30, 0ns, 33'333'333ns},            // on the anchor: the next one
      {30, 1ns, 33'333'333ns},            //
      {30, 33'333'333ns, 66'666'666ns},   // on a tick
      {30, 33'333'332ns, 33'333'333ns},   // just before one
      {30, -1ns, 0ns},                    // just before the anchor
      {30, -40ms, -33'333'333ns},         // before it
      {60, 3600s, 3600s + 16'666'666ns},  // an hour on, still on its ticks
      {60, 3600s - 1ns, 3600s},           //
      {7, 2s + 1ns, 2s + 142'857'142ns},  //
      {1, -2500ms, -2s},                  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.after.count()) + " ns");
    FrameSchedule schedule(c.fps, anchor);
    EXPECT_EQ(schedule.next_after(anchor + c.after), anchor + c.tick);
  }
}

// A new anchor (a resume) moves every tick with it.
TEST(FrameScheduleTest, ANewAnchorMovesTheTicks) {
  FrameSchedule schedule(30, Instant{1000s});
  EXPECT_EQ(schedule.next_after(Instant{1005s}), Instant{1005s} + 33'333'333ns);
  schedule.set_anchor(Instant{1005s} + 7ms);
  EXPECT_EQ(schedule.next_after(Instant{1005s}), Instant{1005s} + 7ms);
  EXPECT_EQ(schedule.next_after(Instant{1005s} + 7ms), Instant{1005s} + 7ms + 33'333'333ns);
  EXPECT_EQ(schedule.interval(), 33'333'333ns);
}

}  // namespace
}  // namespace lumaquill::platform
