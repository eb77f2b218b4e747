// Recording frames from a private Xvfb with windows of known pixels.
#include "platform/frames/x11_frame_source.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/capture/x_test_env.h"

namespace lumaquill::platform {
namespace {

using testing::PrivateXServer;
using testing::TestWindows;
using namespace std::chrono_literals;

// Colours in the byte order of the frames. The test windows take red, green, blue, so a window
// made with {220, 0, 0} is compared with Bgr{0, 0, 220}.
struct Bgr {
  std::uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

// A pixel takes four bytes, of which the fourth is ignored. Rows are found by row_pitch and not by
// width * 4, because a row may be padded. Nothing checks x and y here, so the caller must keep
// them inside the frame.
Bgr pixel(const SourceFrame& f, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = f.bytes.data() + y * f.row_pitch + x * 4;
  return {p[0], p[1], p[2]};
}

// Whether every pixel of the w × h patch at (x, y) is `colour`.
bool patch_is(const SourceFrame& f, std::uint32_t x, std::uint32_t y, std::uint32_t w,
              std::uint32_t h, Bgr colour) {
  for (std::uint32_t j = y; j < y + h; ++j) {
    for (std::uint32_t i = x; i < x + w; ++i) {
      if (pixel(f, i, j) != colour) return false;
    }
  }
  return true;
}

// What a run of a capture saw: how it ended, and the frame that satisfied the test, if one did.
struct Seen {
  // Only a starting value: the capture thread replaces it with what run() returned.
  Result<CaptureEnd> end = CaptureEnd::Stopped;
  std::optional<SourceFrame> frame;  // its bytes copied into `pixels`
  // Backs the bytes of `frame`. Moving a Seen keeps this buffer and so the frame's view of it; a
  // copy's frame would still refer to the buffer of the original.
  std::vector<std::uint8_t> pixels;
  // From the request to stop until the capture thread was joined; stays zero when no frame
  // matched.
  std::chrono::steady_clock::duration stop_to_return{};
};

constexpr auto kPatience = 10s;

// Runs `source` on a thread of its own until a frame satisfies `wanted` (then stops it), the
// capture ends by itself, or kPatience passes. `after_first` runs on the test's thread once a
// first frame arrived.
Seen run_until(FrameSource& source, const std::function<bool(const SourceFrame&)>& wanted,
               const std::function<void()>& after_first = {}) {
  Seen seen;
  std::stop_source stop;
  std::promise<void> first, finished;
  // These flags, stop_at and `seen` have no lock: the capture thread alone uses them until join(),
  // and the test's thread reads them after it.
  bool first_set = false, matched = false;
  std::chrono::steady_clock::time_point stop_at;
  std::thread capture([&] {
    seen.end = source.run(
        [&](const SourceFrame& frame) {
          // A promise can be fulfilled once only and throws on a second try, so the flag lets just
          // the first frame through.
          if (!first_set) {
            first_set = true;
            first.set_value();
          }
          // Frames may still arrive between the request to stop and the end of the run; they must
          // not replace the one that was kept.
          if (matched || !wanted(frame)) return;
          seen.pixels.assign(frame.bytes.begin(), frame.bytes.end());
          seen.frame = frame;
          // The frame was copied with its view of the source's memory, so the view is pointed at
          // our own copy, which outlives this callback.
          seen.frame->bytes = seen.pixels;
          matched = true;
          stop_at = std::chrono::steady_clock::now();
          stop.request_stop();
        },
        stop.get_token());
    // A capture that ends without any frame must still wake the test's thread, which would
    // otherwise wait out the full kPatience.
    if (!first_set) first.set_value();
    finished.set_value();
  });
  // Both waits share this one deadline, so together they take no longer than kPatience.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  if (first.get_future().wait_until(deadline) == std::future_status::ready && after_first) {
    after_first();
  }
  if (finished.get_future().wait_until(deadline) != std::future_status::ready) {
    // Only needed when time ran out: a matching frame has already asked for the stop, and a
    // capture that ended by itself needs none.
    stop.request_stop();
  }
  // Must come before `seen` is read and before the locals that the thread refers to go out of
  // scope.
  capture.join();
  if (matched) seen.stop_to_return = std::chrono::steady_clock::now() - stop_at;
  return seen;
}

class X11FrameSourceTest : public ::testing::Test {
 protected:
  // Throws the error text because GoogleTest's ASSERT macros work only in functions that return
  // void. The exception fails the test and ends it.
  std::unique_ptr<FrameSource> open(const ResolvedTarget& target, bool cursor = false,
                                    std::chrono::microseconds interval = 20ms) {
    auto opened = sources->open(target, {.interval = interval, .cursor = cursor});
    if (!opened) throw std::runtime_error(opened.error());
    return *std::move(opened);
  }
  ResolvedTarget resolve(const std::string& kind, const std::string& id) {
    auto resolved = sources->resolve(kind, id);
    if (!resolved) throw std::runtime_error(resolved.error());
    return *resolved;
  }

  // Declared first, so the server is up before the windows and the sources are built, and goes
  // away only after them.
  PrivateXServer server{"800x600x24"};
  TestWindows windows;
  // Two virtual monitors of 400 by 600 split the 800 by 600 screen, so the right one starts at
  // root column 400.
  std::shared_ptr<FrameSources> sources = make_x11_frame_sources(
      make_virtual_monitor_layer(parse_virtual_layout("L:400x600+0+0*,R:400x600+400+0")),
      make_x11_capture_layer());
};

TEST_F(X11FrameSourceTest, MonitorsAndAreasDeliverTheirRectangleOfTheScreen) {
  // A green window straddling both monitors, with a red one inside it at (340, 200) on the
  // left monitor.
  windows.create({{"name", "green"},
                  {"x", 300},
                  {"y", 100},
                  {"w", 300},
                  {"h", 300},
                  {"color", {0, 200, 0}},
                  {"title", "green"}});
  // Created after the green window and therefore stacked above it.
  windows.create({{"name", "red"},
                  {"x", 340},
                  {"y", 200},
                  {"w", 40},
                  {"h", 20},
                  {"color", {220, 0, 0}},
                  {"title", "red"}});
  const Bgr green{0, 200, 0}, red{0, 0, 220}, black{0, 0, 0};
  struct Probe {
    std::uint32_t x, y;
    Bgr colour;
  };
  // The probes sit on the edges, where a shift of one pixel shows. Red covers columns 340 to 379
  // and rows 200 to 219, so (379, 219) is its last pixel and (380, 200) is green again. Green ends
  // at root column 599, which is column 199 of the right monitor, so (200, 200) there is black.
  // The area starts at (330, 150), which puts red's first pixel at frame position (10, 50).
  const struct {
    const char* kind;
    const char* id;
    Rect rect;
    std::vector<Probe> probes;  // in frame coordinates
  } cases[] = {
      {"screen",
       "0",
       {0, 0, 400, 600},
       {{340, 200, red}, {379, 219, red}, {380, 200, green}, {340, 220, green}, {299, 200, black}}},
      {"screen", "1", {400, 0, 400, 600}, {{0, 100, green}, {199, 399, green}, {200, 200, black}}},
      {"area",
       "0:330,150,60,80",
       {330, 150, 60, 80},
       {{10, 50, red}, {49, 69, red}, {9, 50, green}, {50, 50, green}, {10, 70, green}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.id);
    const ResolvedTarget target = resolve(c.kind, c.id);
    ASSERT_EQ(target.rect, c.rect);
    auto source = open(target);
    EXPECT_EQ(source->crop(), std::nullopt);
    // Waits for a frame in which all probes agree and does not judge the first one, as the windows
    // may not be drawn yet when the capture starts.
    Seen seen = run_until(*source, [&](const SourceFrame& f) {
      return std::all_of(c.probes.begin(), c.probes.end(),
                         [&](const Probe& p) { return pixel(f, p.x, p.y) == p.colour; });
    });
    ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
    ASSERT_TRUE(seen.frame) << "no frame showed the windows where the screen has them";
    EXPECT_EQ(seen.frame->width, static_cast<std::uint32_t>(c.rect.width));
    EXPECT_EQ(seen.frame->height, static_cast<std::uint32_t>(c.rect.height));
    EXPECT_GE(seen.frame->row_pitch, seen.frame->width * 4u);
  }
}

// The upper window starts at (120, 90) and hides the lower one's right and bottom part, 250 by 190
// pixels of its 320 by 240. A capture that read the screen would find red there and never the
// whole gradient.
TEST_F(X11FrameSourceTest, AWindowRecordsWholeUnderAnotherAndFollowsItsSize) {
  windows.create({{"name", "below"},
                  {"x", 50},
                  {"y", 40},
                  {"w", 320},
                  {"h", 240},
                  {"pattern", "gradient"},
                  {"color", {0, 0, 9}},
                  {"title", "below"}});
  windows.create({{"name", "above"},
                  {"x", 120},
                  {"y", 90},
                  {"w", 400},
                  {"h", 300},
                  {"color", {255, 0, 0}},
                  {"title", "above"}});
  const ResolvedTarget target = resolve("window", "below");
  ASSERT_EQ(target.kind, ResolvedTarget::Kind::Window);
  ASSERT_EQ(target.rect, (Rect{50, 40, 320, 240}));
  auto source = open(target);
  const auto whole_gradient = [](const SourceFrame& f) {
    // Checked first, so that the loops below stay inside the frame.
    if (f.width != 320 || f.height != 240) return false;
    for (std::uint32_t y = 0; y < f.height; ++y) {
      for (std::uint32_t x = 0; x < f.width; ++x) {
        // Blue is the constant 9, green the row and red the column. The cast wraps at 256, so
        // column 300 is expected to hold 300 - 256 = 44.
        if (pixel(f, x, y) != Bgr{9, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)})
          return false;
      }
    }
    return true;
  };
  Seen seen = run_until(*source, whole_gradient);
  ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
  EXPECT_TRUE(seen.frame) << "no frame held the whole covered window";

  // Moved and made larger: frames of the new size, the window's pixels at their top-left.
  bool moved = false;
  // The same source runs a second time, so a source must be usable again after a stop.
  seen = run_until(
      *source,
      [](const SourceFrame& f) {
        // The old pixel at (100, 50) must be where it was, while (340, 245) lies outside the
        // former 320 by 240 and is expected to be black.
        return f.width == 360 && f.height == 250 && pixel(f, 100, 50) == Bgr{9, 50, 100} &&
               pixel(f, 340, 245) == Bgr{0, 0, 0};
      },
      [&] {
        // Sent only after a first frame, so the change hits a running capture and not its setup.
        windows.request({{"cmd", "move"}, {"name", "below"}, {"x", 10}, {"y", 5}});
        windows.request({{"cmd", "resize"}, {"name", "below"}, {"w", 360}, {"h", 250}});
        moved = true;
      });
  ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
  // Shows that the move and resize were really sent, without which the frame check would say
  // nothing about them.
  ASSERT_TRUE(moved);
  EXPECT_TRUE(seen.frame) << "no frame of the new size with the window's pixels";
}

TEST_F(X11FrameSourceTest, AWindowThatGoesAwayEndsItsCaptureAsClosed) {
  for (const char* how : {"destroy", "iconify"}) {
    SCOPED_TRACE(how);
    windows.create({{"name", "w"}, {"w", 100}, {"h", 80}, {"title", "doomed"}});
    auto source = open(resolve("window", "doomed"));
    // No frame ever satisfies this test, so the run has to end by itself. One that missed the
    // window's end would be stopped after kPatience and not report ItemClosed.
    Seen seen = run_until(
        *source, [](const SourceFrame&) { return false; }, [&] { windows.act(how, "w"); });
    ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
    EXPECT_EQ(*seen.end, CaptureEnd::ItemClosed);
    // An iconified window still exists and has to be removed; in the other round it is already
    // gone.
    if (std::string(how) == "iconify") windows.act("destroy", "w");
  }
}

TEST_F(X11FrameSourceTest, AWindowThatCannotBeCapturedFailsWithItsReason) {
  windows.create({{"name", "w"}, {"w", 100}, {"h", 80}, {"title", "gone"}});
  // Resolved while the window still exists and destroyed afterwards, so the target names a window
  // that is gone by the time it is opened.
  const ResolvedTarget target = resolve("window", "gone");
  windows.act("destroy", "w");
  auto source = open(target);
  // A default stop_token can never be asked to stop, so run() has to return by itself. Opening the
  // source succeeded, so the reason must come from here.
  auto end = source->run([](const SourceFrame&) {}, std::stop_token{});
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(), "Capture error: the window cannot be captured: it no longer exists");
}

TEST_F(X11FrameSourceTest, AStopEndsTheCaptureWithinAnIntervalOnAStillScreen) {
  // Far longer than a stop should take: a capture that slept out its interval before looking at
  // the token would miss the limit of half of it, 500 ms.
  const std::chrono::milliseconds interval = 1s;
  auto source = open(resolve("screen", "0"), false, interval);
  Seen seen = run_until(*source, [](const SourceFrame&) { return true; });
  ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
  EXPECT_EQ(*seen.end, CaptureEnd::Stopped);
  ASSERT_TRUE(seen.frame);
  EXPECT_LT(seen.stop_to_return, interval / 2);
}

TEST_F(X11FrameSourceTest, ThePointerIsDrawnOnlyWhenAsked) {
  const Bgr green{0, 200, 0};
  windows.create({{"name", "flat"},
                  {"x", 100},
                  {"y", 100},
                  {"w", 200},
                  {"h", 200},
                  {"color", {0, 200, 0}},
                  {"title", "flat"}});
  {
    // The pointer in the middle of the flat patch, at root (200, 200).
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, 200, 200);
    // The server handles a connection's requests in order, so once this reply is here the pointer
    // has moved. Without the round trip, disconnecting might come before the warp was carried out.
    // The reply is allocated for the caller, hence the free.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
  }
  const struct {
    const char* kind;
    const char* id;
  } targets[] = {{"area", "0:100,100,200,200"}, {"window", "flat"}};
  for (const auto& t : targets) {
    // The pointer stays where it is for all four runs, so only the flag can make the difference.
    for (const bool cursor : {true, false}) {
      SCOPED_TRACE(std::string(t.kind) + (cursor ? " with the pointer" : " without it"));
      auto source = open(resolve(t.kind, t.id), cursor);
      // Once the window shows (its corners green), the pointer's patch around (100, 100)
      // holds other colours exactly when the pointer is drawn.
      Seen seen = run_until(*source, [&](const SourceFrame& f) {
        return f.width == 200 && f.height == 200 && pixel(f, 0, 0) == green &&
               pixel(f, 199, 199) == green && pixel(f, 199, 0) == green;
      });
      ASSERT_TRUE(seen.end.has_value()) << seen.end.error();
      ASSERT_TRUE(seen.frame);
      // Both targets start at root (100, 100), so the pointer at root (200, 200) is at frame
      // position (100, 100). The patch covers 84 to 115 in both directions and so surrounds it.
      EXPECT_EQ(patch_is(*seen.frame, 84, 84, 32, 32, green), !cursor);
      // The corner patch ends at 59, well away from the pointer, and must stay plain green in
      // either case.
      EXPECT_TRUE(patch_is(*seen.frame, 0, 0, 60, 60, green));
    }
  }
}

}  // namespace
}  // namespace lumaquill::platform
