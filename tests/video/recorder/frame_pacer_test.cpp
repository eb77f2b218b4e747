#include "video/recorder/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tracking/recording_console.h"
#include "video/recorder/fake_clock.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::RecordingConsole;

const Nanos kInterval = tick_offset(1, 30);

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FramePacerTest, TickTimes) {
  struct Case {
    std::uint64_t k, fps;
    Nanos offset;
  };
  const std::vector<Case> cases{
      {1, 30, Nanos(33'333'333)}, {3000, 30, Nanos(100s)}, {108'000, 30, Nanos(3600s)},
      {1, 7, Nanos(142'857'142)}, {7, 7, Nanos(1s)},       {216'000, 60, Nanos(3600s)},
      {1, 120, Nanos(8'333'333)}, {1, 1, Nanos(1s)},       {0, 30, Nanos(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " @ " + std::to_string(c.fps));
    EXPECT_EQ(tick_offset(c.k, c.fps), c.offset);
  }
}

// The rig's recording size.
constexpr FrameSize kSmall{4, 2};

// The pacer on a clock the test drives. Frames go out between two sleeps, so each is stamped
// with the clock's time when the next sleep begins.
struct PacerRig {
  FakeClock clock;
  std::stop_source stop;
  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> resumes{0};
  SharedRecordingClock recording_clock;
  FrameSizeSignal size;
  LatestFrame latest;
  FrameQueue queue;
  RecordingConsole console;
  PacerCounts counts;
  platform::FrameSchedule schedule{30, Instant{}};
  int starts = 0;
  std::vector<Instant> sent;  // the time each frame went out
  std::vector<platform::SharedFrame> frames;
  bool drain = true;  // an encoder that keeps up
  std::function<void(Instant)> at_sleep;

  PacerRig() {
    size.publish(kSmall);
    clock.on_sleep = [this](Instant now) {
      if (drain) {
        while (queue.queued_bytes() > 0) {
          frames.push_back(queue.next());
          sent.push_back(last_wake);
        }
      }
      if (at_sleep) at_sleep(now);
      last_wake = clock.now();
    };
  }

  void run(std::uint64_t fps) {
    const platform::RecordingSettings settings{.fps = fps};
    PacerInput in{.clock = clock,
                  .stop = stop.get_token(),
                  .paused = paused,
                  .resumes = resumes,
                  .recording_clock = recording_clock,
                  .size = size,
                  .latest = latest,
                  .queue = queue,
                  .settings = settings,
                  .console = console,
                  .counts = counts,
                  .on_start = [this] { ++starts; },
                  .schedule = &schedule};
    last_wake = clock.now();
    run_pacer(in);
  }

  // What the resume command does.
  void resume(Instant now) {
    recording_clock.with([now](RecordingClock& c) { c.close_pause(now); });
    resumes.fetch_add(1);
    paused = false;
  }

  Instant start() { return *recording_clock.snapshot().started_at; }
  Instant last_wake{};
};

TEST(FramePacerTest, ThreeThousandTicksAtThirtyTakeOneHundredSeconds) {
  PacerRig rig;
  rig.at_sleep = [&](Instant) {
    if (rig.sent.size() >= 3000) rig.stop.request_stop();
  };
  rig.run(30);
  ASSERT_EQ(rig.sent.size(), 3000u);
  EXPECT_EQ(rig.starts, 1);
  // Each tick goes one interval after its time, once its grab is in.
  EXPECT_EQ(rig.sent.front(), rig.start() + kInterval);
  EXPECT_EQ(rig.sent[2999] - rig.start(), tick_offset(2999, 30) + kInterval);
  // The wake-up for the next tick is exactly 100 s after the start.
  EXPECT_EQ(rig.last_wake - rig.start(), Nanos(100s));
  // The capture's ticks were anchored on the start.
  EXPECT_EQ(rig.schedule.next_after(rig.start() - 1ns), rig.start());
  EXPECT_EQ(rig.counts.sent.load(), 3000u);
  EXPECT_EQ(rig.counts.dropped.load(), 0u);
  EXPECT_TRUE(has(rig.console.out_lines(), "Pacing thread started for 4x2 @ 30 FPS\n"));
  EXPECT_TRUE(has(rig.console.out_lines(), "Pacing thread finished\n"));
}

// A stall of 100 ms at 30 fps: the missed frames go out at once and the schedule holds.
TEST(FramePacerTest, AStallIsCaughtUpOnTheSameSchedule) {
  PacerRig rig;
  bool stalled = false;
  rig.at_sleep = [&](Instant) {
    if (rig.sent.size() == 10 && !stalled) {
      stalled = true;
      rig.clock.advance(100ms);
    }
    if (rig.sent.size() >= 30) rig.stop.request_stop();
  };
  rig.run(30);
  ASSERT_GE(rig.sent.size(), 30u);
  // Frames 10..13 were due during the stall and leave together when it ends.
  const Instant stall_end = rig.start() + tick_offset(10, 30) + kInterval + 100ms;
  for (int i = 10; i <= 13; ++i) EXPECT_EQ(rig.sent[i], stall_end) << i;
  for (std::size_t i = 14; i < rig.sent.size(); ++i) {
    EXPECT_EQ(rig.sent[i], rig.start() + tick_offset(i, 30) + kInterval) << i;
  }
}

// Nothing goes out while paused; after the resume each frame goes when the recording time
// reaches it, as before the pause: a pause shifts the video against the sound by nothing. A tick
// whose moment came before the pause still goes, once its grab is in.
TEST(FramePacerTest, PauseAndResume) {
  PacerRig rig;
  Instant paused_at{}, resumed_at{};
  rig.at_sleep = [&](Instant now) {
    if (rig.sent.size() == 5 && paused_at == Instant{}) {
      paused_at = now + 7ms;  // between two ticks
      rig.paused = true;
      rig.recording_clock.with([at = paused_at](RecordingClock& c) { c.open_pause(at); });
    } else if (paused_at != Instant{} && resumed_at == Instant{} && now - paused_at >= 5s) {
      resumed_at = now - 3ms;  // the pacer notices the resume a little late
      rig.resume(resumed_at);
    }
    if (rig.sent.size() >= 10) rig.stop.request_stop();
  };
  rig.run(30);
  ASSERT_GE(rig.sent.size(), 10u);
  // Ticks 0..5 fell before the pause (at 207 ms); tick 6 (200 ms) waited on its grab into the
  // pause and goes after the resume.
  for (std::size_t i = 0; i <= 5; ++i) {
    EXPECT_LT(rig.sent[i], paused_at) << i;
    EXPECT_EQ(rig.sent[i] - rig.start(), tick_offset(i, 30) + kInterval) << i;
  }
  EXPECT_GE(rig.sent[6], resumed_at);
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_EQ(rig.recording_clock.with([&](RecordingClock& c) { return c.active(rig.sent[i]); }),
              tick_offset(i, 30) + kInterval)
        << i;
  }
  EXPECT_EQ(rig.starts, 1);
  // The capture's ticks moved with the resume: the first after it falls on tick 7's recording
  // time (the pause began at 207 ms of it).
  const Instant next = rig.schedule.next_after(resumed_at);
  EXPECT_EQ(rig.recording_clock.with([&](RecordingClock& c) { return c.active(next); }),
            tick_offset(7, 30));
}

// Each tick gets the picture grabbed for it, whatever the jitter of the grabs (within half an
// interval), however long they take (within an interval) and when the pacer itself is held up: a
// capture on the recording's ticks is played into the slot as its grabs finish, each picture
// marked with its tick, and the file gets every picture once, in order. A tick with no grab of
// its own repeats the one before, and is counted.
TEST(FramePacerTest, EachTickGetsThePictureGrabbedForIt) {
  struct Case {
    std::string name;
    std::vector<Nanos> jitter;  // of the grabs, in turn
    Nanos grab_time;
    std::optional<std::uint64_t> missed;  // a tick without a grab
    Nanos stall = 0ns;                    // of the pacer, at tick 10
  };
  const std::vector<Case> cases{
      {"jitter of 2 ms, quick grabs", {2ms, -2ms, 1ms, 0ms, -1ms}, 5ms},
      {"jitter of 2 ms, grabs of 30 ms", {2ms, -2ms, 1ms, 0ms, -1ms}, 30ms},
      {"grabs up to 12 ms late", {0ms, 12ms, 3ms, 9ms}, 8ms},
      {"a missed grab", {2ms, -2ms}, 5ms, 5},
      {"the pacer held up", {2ms, -2ms, 1ms}, 5ms, std::nullopt, 40ms},
  };
  constexpr std::uint64_t kTicks = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacerRig rig;
    std::uint64_t next_grab = 0;
    bool stalled = false;
    // The grabs finished by `now`, into the slot.
    const auto capture = [&](Instant now) {
      if (!rig.recording_clock.snapshot().started()) return;
      for (;; ++next_grab) {
        const Instant grabbed =
            rig.start() + tick_offset(next_grab, 30) + c.jitter[next_grab % c.jitter.size()];
        if (grabbed + c.grab_time > now) break;
        if (c.missed == next_grab) continue;
        rig.latest.put(kSmall,
                       std::make_shared<const FrameBuffer>(kSmall.bytes(),
                                                           static_cast<std::uint8_t>(next_grab)),
                       grabbed);
      }
    };
    rig.at_sleep = [&](Instant now) {
      capture(now);
      if (rig.sent.size() == 10 && c.stall > 0ns && !stalled) {
        stalled = true;
        rig.clock.advance(c.stall);
        capture(rig.clock.now());
      }
      if (rig.sent.size() >= kTicks) rig.stop.request_stop();
    };
    rig.run(30);
    ASSERT_GE(rig.frames.size(), kTicks);
    std::vector<int> pictures, expected;
    for (std::uint64_t k = 0; k < kTicks; ++k) {
      pictures.push_back(rig.frames[k]->front());
      expected.push_back(static_cast<int>(c.missed == k ? k - 1 : k));
    }
    EXPECT_EQ(pictures, expected);
    EXPECT_EQ(rig.counts.repeated.load(), c.missed ? 1u : 0u);
  }
}

TEST(FramePacerTest, AStopBeforeTheSizeOrInTheWarmUpStartsNothing) {
  {
    PacerRig rig;
    FrameSizeSignal unsized;
    const platform::RecordingSettings settings{.fps = 30};
    PacerInput in{rig.clock,  rig.stop.get_token(), rig.paused, rig.resumes, rig.recording_clock,
                  unsized,    rig.latest,           rig.queue,  settings,    rig.console,
                  rig.counts, [&] { ++rig.starts; }};
    rig.stop.request_stop();
    run_pacer(in);
    EXPECT_TRUE(has(rig.console.out_lines(), "Pacing thread stopped before dimensions\n"));
    EXPECT_EQ(rig.starts, 0);
  }
  {
    PacerRig rig;
    rig.paused = true;
    int polls = 0;
    rig.at_sleep = [&](Instant) {
      if (++polls == 50) rig.stop.request_stop();
    };
    rig.run(30);
    EXPECT_EQ(rig.starts, 0);
    EXPECT_FALSE(rig.recording_clock.snapshot().started());
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_FALSE(has(rig.console.out_lines(), "Pacing thread finished\n"));
  }
}

// An encoder that reads nothing: the queue holds about half a second, the rest is dropped and
// counted, and the newest frame (or black) is what is queued.
// An encoder that takes nothing for two and a half seconds (starting on a busy machine): every
// tick still reaches it, late, so the video keeps the recording's length and its sound's step.
TEST(FramePacerTest, AHoldUpIsMadeUpEvenPastTheStop) {
  PacerRig rig;
  rig.drain = false;
  rig.at_sleep = [&](Instant now) {
    if (now - rig.start() >= 2500ms) rig.drain = true;
    if (now - rig.start() >= 3s) rig.stop.request_stop();
  };
  rig.run(30);
  while (rig.queue.queued_bytes() > 0) rig.frames.push_back(rig.queue.next());
  EXPECT_EQ(rig.counts.dropped.load(), 0u);
  EXPECT_EQ(rig.counts.sent.load(), rig.frames.size());
  EXPECT_GE(rig.frames.size(), 90u);  // ticks 0..89 at least: three seconds at 30 fps
  // No picture was grabbed: each tick is black (luma 16, no colour), not zero bytes, which
  // yuv420p shows dark green.
  std::vector<std::uint8_t> black(kSmall.layout().luma_bytes(), 16);
  black.resize(kSmall.bytes(), 128);
  EXPECT_EQ(*rig.frames.front(), black);
}

TEST(FramePacerTest, AFullQueueDropsTicks) {
  PacerRig rig;
  rig.drain = false;
  rig.latest.put(kSmall, std::make_shared<const FrameBuffer>(kSmall.bytes(), 7), rig.clock.now());
  rig.at_sleep = [&](Instant now) {
    if (now - rig.start() >= 2s) rig.stop.request_stop();
  };
  rig.run(30);
  EXPECT_EQ(rig.counts.sent.load(), 15u);                              // half a second at 30 fps
  EXPECT_EQ(rig.counts.sent.load() + rig.counts.dropped.load(), 60u);  // ticks 0..59
  // A dropped tick repeats the last queued picture: the file still has a frame for every tick,
  // so the video keeps the length of its sound.
  std::uint64_t frames = 0;
  while (const auto frame = rig.queue.next()) {
    EXPECT_EQ(*frame, std::vector<std::uint8_t>(kSmall.bytes(), 7));
    ++frames;
  }
  EXPECT_EQ(frames, 60u);
}

// Half a second of frames, within the byte budget: a 4K recording holds no more than a 1080p one.
TEST(FramePacerTest, TheQueueIsBoundedInFramesAndBytes) {
  struct Case {
    FrameSize size;
    std::uint64_t fps, frames;
  };
  const std::vector<Case> cases{
      {{1920, 1080}, 30, 15}, {{1920, 1080}, 60, 16}, {{1920, 1080}, 1, 2},
      {{3840, 2160}, 30, 4},  {{7680, 4320}, 30, 2},  {{640, 360}, 60, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width) + " @ " + std::to_string(c.fps));
    EXPECT_EQ(frame_queue_capacity(c.size, c.fps), c.size.bytes() * c.frames);
    EXPECT_LE(frame_queue_capacity(c.size, c.fps),
              std::max<std::uint64_t>(kFrameQueueBudget, c.size.bytes() * 2));
  }
}

}  // namespace
}  // namespace lumaquill::video::recorder
