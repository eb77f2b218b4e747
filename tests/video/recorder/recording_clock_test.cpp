#include "video/recorder/recording_clock.h"

#include <gtest/gtest.h>

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;

const Instant t0{std::chrono::seconds(100)};

TEST(RecordingClockTest, ActiveTimeStandsStillWhilePaused) {
  RecordingClock c;
  EXPECT_EQ(c.active(t0), std::nullopt);
  c.open_pause(t0);  // a pause before the start records nothing
  EXPECT_FALSE(c.paused_at);

  c.start(t0);
  EXPECT_EQ(c.active(t0 + 2s), Nanos(2s));
  c.open_pause(t0 + 2s);
  c.open_pause(t0 + 3s);  // a second pause keeps the first one's start
  EXPECT_EQ(c.paused_at, t0 + 2s);
  EXPECT_EQ(c.active(t0 + 4s), Nanos(2s));

  EXPECT_TRUE(c.close_pause(t0 + 4500ms));
  EXPECT_EQ(c.paused_total, Nanos(2500ms));
  EXPECT_EQ(c.resumed_at, t0 + 4500ms);
  EXPECT_EQ(c.active(t0 + 5500ms), Nanos(3s));

  // A resume without a pause changes nothing.
  EXPECT_FALSE(c.close_pause(t0 + 6s));
  EXPECT_EQ(c.resumed_at, t0 + 4500ms);
  EXPECT_EQ(c.paused_total, Nanos(2500ms));
}

TEST(RecordingClockTest, AClockReadingEarlierThanThePauseAddsNothing) {
  RecordingClock c;
  c.start(t0);
  c.open_pause(t0 + 1s);
  c.close_pause(t0 + 500ms);
  EXPECT_EQ(c.paused_total, Nanos(0));
}

// Recording time ends at the stop, whenever its workers read the clock after it, paused or not.
TEST(RecordingClockTest, ActiveTimeEndsAtTheStop) {
  RecordingClock c;
  c.stop(t0);  // before the start: nothing
  EXPECT_FALSE(c.stopped_at);
  c.start(t0);
  c.stop(t0 + 3s);
  c.stop(t0 + 4s);  // the first stop holds
  EXPECT_EQ(c.active(t0 + 2s), Nanos(2s));
  EXPECT_EQ(c.active(t0 + 10s), Nanos(3s));

  RecordingClock paused;
  paused.start(t0);
  paused.open_pause(t0 + 1s);
  paused.stop(t0 + 5s);
  EXPECT_EQ(paused.active(t0 + 10s), Nanos(1s));
}

}  // namespace
}  // namespace lumaquill::video::recorder
