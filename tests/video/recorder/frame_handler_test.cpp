#include "video/recorder/frame_handler.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "platform/frames/frame_schedule.h"
#include "video/recorder/fake_clock.h"

namespace lumaquill::video::recorder {
namespace {

using platform::tick_offset;

using namespace std::chrono_literals;
using testing::FakeClock;
using Instant = platform::Clock::Instant;
using Nanos = std::chrono::nanoseconds;

// A frame whose every pixel's colour tells its column and row (green, the most of the luma, steps
// with both), rows padded as captures' often are.
struct Picture {
  Picture(std::uint32_t w, std::uint32_t h) : width(w), height(h), pitch(w * 4 + 16) {
    bytes.assign(pitch * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = bytes.data() + y * pitch + x * 4;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(2 * x + 3 * y);
        p[2] = 1;
        p[3] = 0xff;
      }
    }
  }
  platform::SourceFrame frame() const { return {bytes, pitch, width, height}; }
  std::uint32_t width, height;
  std::size_t pitch;
  std::vector<std::uint8_t> bytes;
};

struct Handler {
  FakeClock clock;
  FrameSizeSignal size;
  LatestFrame latest;
  FrameHandler handler{clock, 33'333us, std::nullopt, size, latest};

  bool give(const Picture& p) {
    clock.advance(40ms);
    return handler.on_frame(p.frame());
  }
  // The newest frame's luma at a pixel.
  int luma(std::uint32_t x, std::uint32_t y) {
    return latest.newest()->data()[std::size_t{y} * latest.size().width + x];
  }
};

// The luma of a `Picture` pixel, as the conversion gives it for that colour alone.
int luma_of(std::uint32_t x, std::uint32_t y) {
  const Picture one(x + 2, y + 2);
  std::vector<std::uint8_t> solid;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* p = one.bytes.data() + y * one.pitch + x * 4;
    solid.insert(solid.end(), p, p + 4);
  }
  std::vector<std::uint8_t> out;
  blit_frame({solid, 8, 2, 2}, {{0, 0, 2, 2}, false}, 2, 2, out);
  return out[0];
}
constexpr int kBlack = 16;

// The first frame fixes the size; a window that grows gives its top-left part, one that
// shrinks sits in the top-left corner with black around it.
TEST(FrameHandlerTest, TheFirstFrameFixesTheSize) {
  Handler h;
  ASSERT_TRUE(h.give(Picture(101, 61)));
  EXPECT_EQ(*h.size.get(), (FrameSize{100, 60}));
  EXPECT_EQ(h.luma(99, 59), luma_of(99, 59));
  EXPECT_NE(luma_of(99, 59), luma_of(98, 59));

  ASSERT_TRUE(h.give(Picture(130, 70)));
  EXPECT_EQ(h.latest.newest()->size(), (FrameSize{100, 60}.bytes()));
  EXPECT_EQ(h.luma(99, 59), luma_of(99, 59));

  ASSERT_TRUE(h.give(Picture(64, 48)));
  EXPECT_EQ(*h.size.get(), (FrameSize{100, 60}));
  EXPECT_EQ(h.luma(63, 47), luma_of(63, 47));
  EXPECT_EQ(h.luma(64, 0), kBlack);
  EXPECT_EQ(h.luma(0, 48), kBlack);
}

// Frames are judged by when they were grabbed, at 30 fps: a grab a few milliseconds early or
// late is its own tick's picture and is kept, however late it arrives; only one grabbed less
// than half an interval after the last one taken is refused. A frame that cannot say when it was
// grabbed is judged by when it arrives.
TEST(FrameHandlerTest, TheRateGateGoesByGrabTime) {
  struct Grab {
    Nanos at;             // grabbed, from the first grab
    Nanos arrives = 0ns;  // after the grab
    bool stamped = true;
  };
  struct Case {
    std::string name;
    std::vector<Grab> grabs;
    std::vector<int> taken;
  };
  const auto tick = [](int k) { return tick_offset(static_cast<std::uint64_t>(k), 30); };
  const std::vector<Case> cases{
      {"jittered by up to 2 ms",
       {{tick(0)},
        {tick(1) - 2ms},
        {tick(2) + 2ms},
        {tick(3) - 2ms},
        {tick(4) + 2ms},
        {tick(5) - 1ms},
        {tick(6)}},
       {0, 1, 2, 3, 4, 5, 6}},
      {"slow grabs arriving close together",
       {{tick(0), 30ms}, {tick(1), 30ms}, {tick(2) + 2ms, 2ms}, {tick(3) - 2ms, 31ms}},
       {0, 1, 2, 3}},
      {"an early duplicate",
       {{tick(0)}, {tick(1)}, {tick(1) + 5ms}, {tick(2)}, {tick(2) + 16ms}, {tick(3)}},
       {0, 1, 3, 5}},
      {"unstamped, by arrival",
       {{0ms, 0ms, false},
        {10ms, 0ms, false},
        {20ms, 0ms, false},
        {30ms, 0ms, false},
        {40ms, 0ms, false}},
       {0, 2, 4}},
  };
  const Picture p(8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handler h;
    const Instant start = h.clock.now();
    std::vector<int> taken;
    for (std::size_t i = 0; i < c.grabs.size(); ++i) {
      const Grab& g = c.grabs[i];
      const Instant grabbed = start + g.at;
      const Instant arrives = grabbed + g.arrives;
      if (arrives > h.clock.now()) h.clock.advance(arrives - h.clock.now());
      auto frame = p.frame();
      if (g.stamped) frame.captured_at = grabbed;
      if (h.handler.on_frame(frame)) {
        taken.push_back(static_cast<int>(i));
        // The frame carries its grab time: it is the picture of the moments after it only.
        EXPECT_EQ(h.latest.pick({8, 8}, grabbed + 1ns), h.latest.newest());
        if (taken.size() > 1) {
          EXPECT_NE(h.latest.pick({8, 8}, grabbed), h.latest.newest());
        }
      }
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(h.handler.refused(), c.grabs.size() - c.taken.size());
  }
  Handler h;
  EXPECT_FALSE(h.handler.on_frame({{}, 0, 8, 0}));  // an empty frame is dropped
}

// A frame the encoder still holds is never written over: the next one gets another buffer,
// and a buffer comes back once everyone has let go of it.
TEST(FrameHandlerTest, HeldFramesAreNotOverwritten) {
  Handler h;
  const Picture a(8, 8);
  ASSERT_TRUE(h.give(a));
  platform::SharedFrame held = h.latest.newest();
  const auto before = *held;
  ASSERT_TRUE(h.give(Picture(4, 4)));
  EXPECT_EQ(*held, before);
  EXPECT_NE(h.latest.newest(), held);
  const void* first = held.get();
  held.reset();
  // The slot keeps the last few frames too; once they have moved on, the buffer comes back.
  for (std::size_t i = 0; i < LatestFrame::kKept; ++i) ASSERT_TRUE(h.give(a));
  EXPECT_EQ(h.latest.newest().get(), first);
}

// The buffers a hold-up made go back after a spell in which they stayed idle; held ones stay
// and are never handed out again while held; steady going neither frees nor allocates.
TEST(FrameHandlerTest, ThePoolGivesBackWhatAHoldUpMade) {
  FramePool pool;
  std::vector<std::shared_ptr<platform::FrameBuffer>> queued;
  for (int i = 0; i < 10; ++i) queued.push_back(pool.take(64));
  EXPECT_EQ(pool.size(), 10u);
  const auto still_held = queued.back();
  queued.clear();  // the encoder caught up, all but one let go
  // One frame in flight at a time: within two spells (the first may hold the hold-up's own
  // takes) the idle ones are given back.
  for (std::size_t i = 0; i < 2 * FramePool::kShrinkAfter; ++i) {
    EXPECT_NE(pool.take(64), still_held);
  }
  EXPECT_EQ(pool.size(), 2 + FramePool::kSpare);

  // Between one and three frames in flight, spell after spell: the same buffers go round.
  std::set<const platform::FrameBuffer*> seen;
  for (std::size_t i = 0; i < 4 * FramePool::kShrinkAfter; ++i) {
    std::vector<std::shared_ptr<platform::FrameBuffer>> in_flight;
    for (std::size_t k = 0; k <= i % 3; ++k) in_flight.push_back(pool.take(64));
    for (const auto& frame : in_flight) {
      EXPECT_NE(frame, still_held);
      seen.insert(frame.get());
    }
  }
  EXPECT_LE(seen.size(), 3u);
  EXPECT_EQ(pool.size(), 4u);
}

}  // namespace
}  // namespace lumaquill::video::recorder
