#include "video/recorder/frame_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "video/recorder/fake_clock.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

// A frame whose every pixel holds its own column and row, rows padded as captures' often are.
struct Picture {
  Picture(std::uint32_t w, std::uint32_t h) : width(w), height(h), pitch(w * 4 + 16) {
    bytes.assign(pitch * h, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* p = bytes.data() + y * pitch + x * 4;
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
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
  // B, G, R, A of the newest frame's pixel.
  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) {
    std::lock_guard lock(latest.mutex);
    const auto* p = latest.frame->data() + (std::size_t{y} * latest.size.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

// The first frame fixes the size; a window that grows gives its top-left part, one that
// shrinks sits in the top-left corner with black around it.
TEST(FrameHandlerTest, TheFirstFrameFixesTheSize) {
  Handler h;
  ASSERT_TRUE(h.give(Picture(101, 61)));
  EXPECT_EQ(*h.size.get(), (FrameSize{100, 60}));
  EXPECT_EQ(h.pixel(99, 59), (std::vector<int>{99, 59, 1, 255}));

  ASSERT_TRUE(h.give(Picture(130, 70)));
  EXPECT_EQ(h.latest.frame->size(), 100u * 60 * 4);
  EXPECT_EQ(h.pixel(99, 59), (std::vector<int>{99, 59, 1, 255}));

  ASSERT_TRUE(h.give(Picture(64, 48)));
  EXPECT_EQ(*h.size.get(), (FrameSize{100, 60}));
  EXPECT_EQ(h.pixel(63, 47), (std::vector<int>{63, 47, 1, 255}));
  EXPECT_EQ(h.pixel(64, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(h.pixel(0, 48), (std::vector<int>{0, 0, 0, 0}));
}

// Frames every 16.7 ms against a 33,333 µs interval: every second or third one is taken, each
// once the interval has passed since the last one taken.
TEST(FrameHandlerTest, TheRateGate) {
  Handler h;
  const Picture p(8, 8);
  std::vector<int> taken;
  for (int i = 1; i <= 12; ++i) {
    h.clock.advance(16'700us);
    if (h.handler.on_frame(p.frame())) taken.push_back(i);
  }
  EXPECT_EQ(taken, (std::vector<int>{2, 4, 6, 8, 10, 12}));
  EXPECT_FALSE(h.handler.on_frame({{}, 0, 8, 0}));  // an empty frame is dropped
}

// A frame the encoder still holds is never written over: the next one gets another buffer,
// and a buffer comes back once everyone has let go of it.
TEST(FrameHandlerTest, HeldFramesAreNotOverwritten) {
  Handler h;
  const Picture a(8, 8);
  ASSERT_TRUE(h.give(a));
  platform::SharedFrame held;
  {
    std::lock_guard lock(h.latest.mutex);
    held = h.latest.frame;
  }
  const auto before = *held;
  ASSERT_TRUE(h.give(Picture(4, 4)));
  EXPECT_EQ(*held, before);
  EXPECT_NE(h.latest.frame, held);
  const void* first = held.get();
  held.reset();
  ASSERT_TRUE(h.give(a));
  EXPECT_EQ(h.latest.frame.get(), first);
}

}  // namespace
}  // namespace lumaquill::video::recorder
