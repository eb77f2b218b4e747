#include "video/recorder/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// A picture that says which tick it was grabbed for.
platform::SharedFrame picture_of(std::uint64_t grab) {
  auto frame = std::make_shared<FrameBuffer>(kSmall.bytes(), 0);
  std::memcpy(frame->data(), &grab, sizeof grab);
  return frame;
}

std::uint64_t grab_of(const platform::SharedFrame& frame) {
  std::uint64_t grab = 0;
  std::memcpy(&grab, frame->data(), sizeof grab);
  return grab;
}

// One frame as the encoder took it.
struct Taken {
  std::uint64_t tick;
  std::uint64_t grab;  // the tick the picture was grabbed for
  Instant at;
};

// The picture each of the first `slots` slots of the video shows: its own frame's, else the one
// before it.
std::vector<std::uint64_t> slots_of(const std::vector<Taken>& taken, std::uint64_t slots) {
  std::vector<std::uint64_t> out;
  std::size_t next = 0;
  std::optional<std::uint64_t> shown;
  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    while (next < taken.size() && taken[next].tick <= slot) shown = taken[next++].grab;
    out.push_back(shown.value_or(~0ull));
  }
  return out;
}

// The pacer on a clock the test drives. A capture grabs a new picture for every tick, finished
// `grab_time` after it (unless `grabs` is off), and an encoder takes queued frames as the clock
// moves: all of them, or one for each `cost(now)` of its time. Frames are taken between two
// sleeps, so each is stamped with the clock's time when the next sleep begins.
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
  std::uint64_t fps = 30;
  int starts = 0;
  std::vector<Taken> taken;
  bool grabs = true;
  Nanos grab_time = 5ms;
  std::uint64_t next_grab = 0;
  Instant grab_anchor{};
  bool drain = true;  // an encoder that takes frames
  std::function<Nanos(Instant)> cost;
  Instant encoder_free_at{};
  std::function<void(Instant)> at_sleep;

  PacerRig() {
    size.publish(kSmall);
    clock.on_sleep = [this](Instant now) {
      capture(now);
      take(now);
      if (at_sleep) at_sleep(now);
      last_wake = clock.now();
    };
  }

  // The grabs finished by `now`, into the slot, on the recording's ticks (they go on through a
  // pause, and follow the ticks as a resume moves them).
  void capture(Instant now) {
    if (!grabs || !recording_clock.snapshot().started()) return;
    const Instant a = anchor();
    if (a != grab_anchor) {
      if (grab_anchor != Instant{}) {
        // From the tick the resume fell in.
        const Instant resumed = *recording_clock.snapshot().resumed_at;
        next_grab = static_cast<std::uint64_t>((resumed - a) / interval());
      }
      grab_anchor = a;
    }
    for (;; ++next_grab) {
      const Instant grabbed = a + tick_offset(next_grab, fps);
      if (grabbed + grab_time > now) break;
      latest.put(kSmall, picture_of(next_grab), grabbed);
    }
  }

  Nanos interval() const { return tick_offset(1, fps); }

  void take(Instant now) {
    while (drain && queue.queued_frames() > 0 && now >= encoder_free_at) {
      const auto frame = *queue.next();
      taken.push_back({frame.tick, grab_of(frame.picture), last_wake});
      if (cost) encoder_free_at = now + cost(now);
    }
  }

  // Recording time zero of the current run of ticks.
  Instant anchor() {
    return recording_clock.with([](RecordingClock& c) {
      if (!c.resumed_at) return Instant{};
      return *c.resumed_at - c.active(*c.resumed_at).value_or(Nanos{0});
    });
  }

  void run() {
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
    // What the stop left: the closing frame.
    while (const auto frame = queue.next()) {
      taken.push_back({frame->tick, grab_of(frame->picture), last_wake});
    }
  }

  // What the resume command does.
  void resume(Instant now) {
    recording_clock.with([now](RecordingClock& c) { c.close_pause(now); });
    resumes.fetch_add(1);
    paused = false;
  }

  std::uint64_t ticks() { return counts.sent.load() + counts.dropped.load(); }
  Instant start() { return *recording_clock.snapshot().started_at; }
  Instant last_wake{};
};

TEST(FramePacerTest, ThreeThousandTicksAtThirtyTakeOneHundredSeconds) {
  PacerRig rig;
  rig.at_sleep = [&](Instant) {
    if (rig.taken.size() >= 3000) rig.stop.request_stop();
  };
  rig.run();
  ASSERT_EQ(rig.taken.size(), 3000u);
  EXPECT_EQ(rig.starts, 1);
  // Each tick goes one interval after its time, once its grab is in, with its own picture.
  for (std::uint64_t k = 0; k < 3000; ++k) {
    ASSERT_EQ(rig.taken[k].tick, k);
    ASSERT_EQ(rig.taken[k].grab, k);
    ASSERT_EQ(rig.taken[k].at, rig.start() + tick_offset(k, 30) + kInterval) << k;
  }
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
    if (rig.taken.size() == 10 && !stalled) {
      stalled = true;
      rig.clock.advance(100ms);
      rig.capture(rig.clock.now());  // the capture went on meanwhile
    }
    if (rig.taken.size() >= 30) rig.stop.request_stop();
  };
  rig.run();
  ASSERT_GE(rig.ticks(), 30u);
  // Ticks 10..13 were due during the stall and leave together when it ends, each with the
  // picture of its tick or of the next (the slot keeps the newest three grabs).
  const Instant stall_end = rig.start() + tick_offset(10, 30) + kInterval + 100ms;
  for (const Taken& t : rig.taken) {
    const bool in_stall = t.tick >= 10 && t.tick <= 13;
    EXPECT_EQ(t.at, in_stall ? stall_end : rig.start() + tick_offset(t.tick, 30) + kInterval)
        << t.tick;
    EXPECT_LE(t.grab - t.tick, in_stall ? 1u : 0u) << t.tick;
  }
  EXPECT_EQ(rig.counts.dropped.load(), 0u);
}

// Nothing goes out while paused; after the resume each frame goes when the recording time
// reaches it, as before the pause: a pause shifts the video against the sound by nothing. A tick
// whose moment came before the pause still goes, once its grab is in.
TEST(FramePacerTest, PauseAndResume) {
  PacerRig rig;
  Instant paused_at{}, resumed_at{};
  rig.at_sleep = [&](Instant now) {
    if (rig.taken.size() == 5 && paused_at == Instant{}) {
      paused_at = now + 7ms;  // between two ticks
      rig.paused = true;
      rig.recording_clock.with([at = paused_at](RecordingClock& c) { c.open_pause(at); });
    } else if (paused_at != Instant{} && resumed_at == Instant{} && now - paused_at >= 5s) {
      resumed_at = now - 3ms;  // the pacer notices the resume a little late
      rig.resume(resumed_at);
    }
    if (rig.taken.size() >= 10) rig.stop.request_stop();
  };
  rig.run();
  ASSERT_GE(rig.taken.size(), 10u);
  // Ticks 0..5 fell before the pause (at 207 ms); tick 6 (200 ms) waited on its grab into the
  // pause and goes after the resume.
  for (std::size_t i = 0; i <= 5; ++i) {
    EXPECT_LT(rig.taken[i].at, paused_at) << i;
    EXPECT_EQ(rig.taken[i].at - rig.start(), tick_offset(i, 30) + kInterval) << i;
  }
  EXPECT_GE(rig.taken[6].at, resumed_at);
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_EQ(rig.taken[i].tick, i);
    EXPECT_EQ(rig.taken[i].grab, i);
    EXPECT_EQ(
        rig.recording_clock.with([&](RecordingClock& c) { return c.active(rig.taken[i].at); }),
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
// its own is left to the picture before, by time, and counted.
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
    rig.grabs = false;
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
        rig.latest.put(kSmall, picture_of(next_grab), grabbed);
      }
    };
    rig.at_sleep = [&](Instant now) {
      capture(now);
      if (rig.ticks() == 10 && c.stall > 0ns && !stalled) {
        stalled = true;
        rig.clock.advance(c.stall);
        capture(rig.clock.now());
      }
      if (rig.ticks() >= kTicks) rig.stop.request_stop();
    };
    rig.run();
    std::vector<std::uint64_t> expected;
    for (std::uint64_t k = 0; k < kTicks; ++k) expected.push_back(c.missed == k ? k - 1 : k);
    EXPECT_EQ(slots_of(rig.taken, kTicks), expected);
    EXPECT_EQ(rig.taken.size(), c.missed ? kTicks - 1 : kTicks);
    EXPECT_EQ(rig.counts.repeated.load(), c.missed ? 1u : 0u);
    EXPECT_EQ(rig.counts.dropped.load(), 0u);
  }
}

// An encoder that cannot keep up: it takes one frame in every `slow` intervals' time for a
// spell, then all it is given. The recorder sheds load: the encoder gets fewer frames, each at
// its own tick with the picture grabbed for it; the queue never holds more than its two
// seconds, is empty again within a second of the spell and each frame after goes at its time;
// every tick is in the file, with its own picture or one of before.
TEST(FramePacerTest, AStarvedEncoderGetsFewerFramesAtTheirTimesAndTheQueueDrains) {
  struct Case {
    std::string name;
    std::uint64_t fps;
    std::uint64_t slow;  // intervals per frame taken during the spell; 0: none taken
    Nanos spell;
  };
  const std::vector<Case> cases{
      {"one in ten for 5 s at 30 fps", 30, 10, 5s},
      {"one in ten for 5 s at 60 fps", 60, 10, 5s},
      {"one in three for 5 s at 30 fps", 30, 3, 5s},
      {"none for 2 s (a slow start) at 30 fps", 30, 0, 2s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacerRig rig;
    rig.fps = c.fps;
    const Nanos interval = tick_offset(1, c.fps);
    const auto capacity = frame_queue_capacity(kSmall, c.fps) / kSmall.bytes();
    std::size_t most_queued = 0;
    rig.cost = [&](Instant now) -> Nanos {
      if (now - rig.start() >= c.spell) return 0ns;
      return interval * c.slow;
    };
    rig.at_sleep = [&](Instant now) {
      if (c.slow == 0) rig.drain = now - rig.start() >= c.spell;
      most_queued = std::max(most_queued, rig.queue.queued_frames());
      if (now - rig.start() >= c.spell + 3s) rig.stop.request_stop();
    };
    rig.run();
    const std::uint64_t ticks = rig.ticks();
    ASSERT_GE(ticks, (c.spell + 3s) / interval);
    EXPECT_LE(most_queued, capacity);
    // Times on the clock: ticks only grow, each frame has its own tick's picture (the closing
    // frame aside), and the video has a slot for every tick.
    ASSERT_FALSE(rig.taken.empty());
    for (std::size_t i = 0; i + 1 < rig.taken.size(); ++i) {
      ASSERT_EQ(rig.taken[i].grab, rig.taken[i].tick) << i;
      ASSERT_LT(rig.taken[i].tick, rig.taken[i + 1].tick) << i;
    }
    EXPECT_EQ(rig.taken.front().tick, 0u);
    EXPECT_EQ(rig.taken.back().tick, ticks - 1);
    EXPECT_EQ(slots_of(rig.taken, ticks).size(), ticks);
    // Fewer frames during the spell, each dropped tick counted.
    const auto spell_ticks = static_cast<std::uint64_t>(c.spell / interval);
    const auto in_spell = std::count_if(rig.taken.begin(), rig.taken.end(), [&](const Taken& t) {
      return t.at - rig.start() < c.spell;
    });
    if (c.slow > 0) {
      EXPECT_LE(static_cast<std::uint64_t>(in_spell), spell_ticks / c.slow + 2);
    }
    // What neither the encoder nor the queue took is dropped (a slow start the queue covers
    // drops nothing).
    EXPECT_GE(rig.counts.dropped.load() + capacity + static_cast<std::uint64_t>(in_spell) + 2,
              spell_ticks);
    EXPECT_EQ(rig.counts.sent.load() + rig.counts.dropped.load(), ticks);
    // Within a second of the spell the queue is empty and every frame goes one interval after
    // its tick, as on a quiet machine: no backlog is left to clear.
    std::size_t after = 0;
    for (const Taken& t : rig.taken) {
      if (t.at - rig.start() < c.spell + 1s || &t == &rig.taken.back()) continue;
      ++after;
      EXPECT_EQ(t.at, rig.start() + tick_offset(t.tick, c.fps) + interval) << t.tick;
    }
    EXPECT_GE(after, static_cast<std::size_t>(2s / interval) - 2);
    EXPECT_EQ(rig.counts.dropped_at_stop.load(), 0u);
  }
}

// A stop with frames still queued for an encoder that has stopped taking them: the stop does not
// wait on it beyond the drain, the frames left are dropped and counted as such, and the video
// still lasts to the last tick (the closing frame repeats the last picture taken).
TEST(FramePacerTest, TheStopDropsWhatTheEncoderHasNotTaken) {
  PacerRig rig;
  Instant stopped_at{};
  rig.at_sleep = [&](Instant now) {
    if (now - rig.start() >= 1s) rig.drain = false;
    if (now - rig.start() >= 4s && stopped_at == Instant{}) {
      stopped_at = now;
      rig.stop.request_stop();
    }
  };
  rig.run();
  const auto queued = frame_queue_capacity(kSmall, 30) / kSmall.bytes();
  EXPECT_EQ(rig.counts.dropped_at_stop.load(), queued);
  EXPECT_GT(rig.counts.dropped.load(), queued);
  EXPECT_LE(rig.last_wake - stopped_at, kStopDrain + 10ms);
  const std::uint64_t ticks = rig.ticks();
  ASSERT_GE(rig.taken.size(), 2u);
  const Taken last = rig.taken.back();
  const Taken before = rig.taken[rig.taken.size() - 2];
  EXPECT_EQ(last.tick, ticks - 1);
  EXPECT_EQ(last.grab, before.grab);
  EXPECT_LT(before.tick, ticks - 1);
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
    rig.run();
    EXPECT_EQ(rig.starts, 0);
    EXPECT_FALSE(rig.recording_clock.snapshot().started());
    EXPECT_TRUE(rig.taken.empty());
    EXPECT_FALSE(has(rig.console.out_lines(), "Pacing thread finished\n"));
  }
}

// A pacer held up when the stop comes (a busy machine): the ticks whose moment came before the
// stop are the recording's all the same, so the video lasts until the stop as its sound does.
TEST(FramePacerTest, TicksUpToTheStopCountWhenThePacerIsLate) {
  PacerRig rig;
  Instant stopped_at{};
  rig.at_sleep = [&](Instant now) {
    if (rig.ticks() == 30 && stopped_at == Instant{}) {
      stopped_at = now + 205ms;
      rig.recording_clock.with([at = stopped_at](RecordingClock& c) { c.stop(at); });
      rig.clock.advance(400ms);  // the stop is seen late
      rig.stop.request_stop();
    }
  };
  rig.run();
  const auto recorded = *rig.recording_clock.snapshot().active(stopped_at);
  const auto ticks = static_cast<std::uint64_t>((recorded + kInterval - 1ns) / kInterval);
  EXPECT_EQ(rig.ticks(), ticks);
  EXPECT_EQ(rig.taken.back().tick, ticks - 1);
  EXPECT_GE(rig.counts.dropped.load(), 6u);
}

// Two seconds of frames, within the byte budget: a 4K recording holds no more than a 1080p one.
TEST(FramePacerTest, TheQueueIsBoundedInFramesAndBytes) {
  struct Case {
    FrameSize size;
    std::uint64_t fps, frames;
  };
  const std::vector<Case> cases{
      {{1920, 1080}, 30, 60}, {{1920, 1080}, 60, 64}, {{1920, 1080}, 1, 2},
      {{3840, 2160}, 30, 16}, {{7680, 4320}, 30, 4},  {{640, 360}, 60, 120},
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
