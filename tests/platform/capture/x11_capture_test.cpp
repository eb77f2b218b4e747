// The X11 backend against a private Xvfb with windows of known pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/capture/capture_layer.h"
#include "x_test_env.h"

namespace lumaquill::platform {
namespace {

using nlohmann::json;
using testing::PrivateXServer;
using testing::TestWindows;

// Carries no alpha because first_difference demands 255 for it in every pixel.
struct Rgb {
  std::uint8_t r, g, b;
};

// The test client's patterns (tests/tools/x_test_client.py), pixel by pixel.
Rgb gradient(int x, int y, std::uint8_t blue) {
  // Wraps every 256 pixels, so column 300 has red 44.
  return {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256), blue};
}
// Squares are 8 pixels wide and the top left one has colour a. At (9, 3) the sum is 1 + 0, which
// is odd, so the colour is b.
Rgb checker(int x, int y, Rgb a, Rgb b) { return ((x / 8) + (y / 8)) % 2 == 0 ? a : b; }

// The first pixel that differs, as text; empty when all agree.
template <class Expected>
std::string first_difference(const Image& image, Expected expected) {
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Rows are packed without padding, four bytes a pixel: in an image 320 wide, pixel (2, 1)
      // starts at byte (320 + 2) * 4 = 1288.
      const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
      const Rgb e = expected(static_cast<int>(x), static_cast<int>(y));
      if (p[0] != e.r || p[1] != e.g || p[2] != e.b || p[3] != 255) {
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": got " +
               std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
               "," + std::to_string(p[3]) + " want " + std::to_string(e.r) + "," +
               std::to_string(e.g) + "," + std::to_string(e.b);
      }
    }
  }
  return {};
}

// Googletest builds a new fixture for each test, so every test has its own X server and no windows
// left over from another.
class X11CaptureTest : public ::testing::Test {
 protected:
  std::unique_ptr<CaptureSession> open() {
    auto opened = layer->open_session();
    if (!opened) throw std::runtime_error(opened.error());
    // The session is held by a unique_ptr, which cannot be copied, so it has to be moved out of
    // the result.
    return *std::move(opened);
  }
  // Window contents are kept off screen from the first window capture on; starting that
  // before the test's windows exist means they never had to repaint.
  void keep_contents(CaptureSession& session) {
    const auto id = windows.create({{"name", "warm-up"}, {"w", 4}, {"h", 4}, {"title", "w"}});
    // ASSERT_TRUE returns from the enclosing function on failure, which is why this helper returns
    // void.
    ASSERT_TRUE((session.grab_window(id)).has_value());
    // Removed again so that it does not turn up among the windows a test creates later.
    windows.act("destroy", "warm-up");
  }

  // The order of these members matters. The server sets DISPLAY in its constructor, and the test
  // client started by the next member inherits it. Destruction runs backwards, so the client ends
  // before its server does.
  PrivateXServer server{"800x600x24"};
  TestWindows windows;
  std::unique_ptr<CaptureLayer> layer = make_x11_capture_layer();
};

TEST_F(X11CaptureTest, ScreenGrabHasTheExactPixelsShown) {
  const Rgb red{200, 10, 20}, blue{5, 6, 250};
  windows.create({{"name", "g"},
                  {"x", 10},
                  {"y", 20},
                  {"w", 300},
                  {"h", 200},
                  {"pattern", "gradient"},
                  {"color", {0, 0, 77}},
                  {"title", "g"}});
  // Created second and therefore stacked above the gradient, which it overlaps from x 250 to 309
  // and y 150 to 219.
  windows.create({{"name", "c"},
                  {"x", 250},
                  {"y", 150},
                  {"w", 120},
                  {"h", 90},
                  {"pattern", "checker"},
                  {"color", {200, 10, 20}},
                  {"color2", {5, 6, 250}},
                  {"title", "c"}});
  // Models the screen from the top down: the checker window is tried first because it hides part
  // of the gradient, and whatever neither covers is the black background. Patterns count from each
  // window's own corner, hence the subtractions.
  auto expected = [&](int x, int y) -> Rgb {
    if (x >= 250 && x < 370 && y >= 150 && y < 240) return checker(x - 250, y - 150, red, blue);
    if (x >= 10 && x < 310 && y >= 20 && y < 220) return gradient(x - 10, y - 20, 77);
    return {0, 0, 0};
  };
  auto session = open();
  const struct {
    const char* what;
    Rect area;
  } cases[] = {
      {"whole screen", {0, 0, 800, 600}},
      {"a monitor right of another", {240, 100, 400, 300}},
      {"clipped at the screen's edge", {700, 500, 200, 200}},
  };
  for (const auto& c : cases) {
    auto grabbed = session->grab_area(c.area);
    // The message after << is evaluated only when the assertion fails, so error() is not called on
    // a successful result.
    ASSERT_TRUE(grabbed.has_value()) << c.what << grabbed.error();
    const Image& image = (*grabbed);
    // Only the right and bottom edges need clipping for these areas. The last one starts at (700,
    // 500) and asks for 200 by 200, of which 100 by 100 is on the screen.
    const int w = std::min(c.area.width, 800 - c.area.x),
              h = std::min(c.area.height, 600 - c.area.y);
    ASSERT_EQ(image.width, static_cast<std::uint32_t>(w)) << c.what;
    ASSERT_EQ(image.height, static_cast<std::uint32_t>(h)) << c.what;
    // Image coordinates start at the grabbed area's corner, so they are shifted back to screen
    // positions. Pixel (0, 0) of the second area is screen (240, 100), which the gradient window
    // shows as {230, 80, 77}.
    EXPECT_EQ(
        first_difference(image, [&](int x, int y) { return expected(x + c.area.x, y + c.area.y); }),
        "")
        << c.what;
  }
  // Starts beyond the 800 pixel width, so nothing is left after clipping and the grab must fail
  // instead of returning an empty image.
  EXPECT_TRUE(!(session->grab_area({900, 0, 10, 10})));
}

TEST_F(X11CaptureTest, CoveredWindowCapturesWhole) {
  auto session = open();
  // Has to come before the windows below are created, or the covered one might lack kept contents.
  keep_contents(*session);
  const auto below = windows.create({{"name", "below"},
                                     {"x", 50},
                                     {"y", 40},
                                     {"w", 320},
                                     {"h", 240},
                                     {"pattern", "gradient"},
                                     {"color", {0, 0, 9}},
                                     {"title", "below"}});
  // Covers the lower window from its own pixel (70, 50) to its right and bottom edges. A grab that
  // merely copied the screen would show red there.
  windows.create({{"name", "above"},
                  {"x", 120},
                  {"y", 90},
                  {"w", 400},
                  {"h", 300},
                  {"pattern", "solid"},
                  {"color", {255, 0, 0}},
                  {"title", "above"}});
  auto grabbed = session->grab_window(below);
  ASSERT_TRUE(grabbed.has_value()) << grabbed.error();
  const Image& image = (*grabbed);
  ASSERT_EQ(image.width, 320u);
  ASSERT_EQ(image.height, 240u);
  EXPECT_EQ(first_difference(image, [](int x, int y) { return gradient(x, y, 9); }), "");
}

TEST_F(X11CaptureTest, MinimisedWindowIsEnumeratedButHasNoContent) {
  auto session = open();
  const auto id = windows.create(
      {{"name", "m"}, {"w", 100}, {"h", 80}, {"title", "Mini"}, {"class", {"mini", "MiniApp"}}});
  windows.act("iconify", "m");
  auto listed = session->windows();
  ASSERT_TRUE(listed.has_value());
  const auto& all = (*listed);
  // Searches by id, so the check does not depend on where the list places a minimised window.
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& w) { return w.id == id; });
  ASSERT_NE(it, all.end());
  EXPECT_TRUE(it->minimised);
  auto grabbed = session->grab_window(id);
  ASSERT_TRUE(!grabbed);
  // Pins a word of the message, so rewording the error for minimised windows breaks this test.
  EXPECT_NE(grabbed.error().find("minimised"), std::string::npos);
}

TEST_F(X11CaptureTest, ListsOpenWindowsTopmostFirstWithTheirNames) {
  auto session = open();
  const auto a = windows.create({{"name", "a"},
                                 {"w", 50},
                                 {"h", 40},
                                 {"title", "Älpha ✓"},
                                 {"class", {"alpha", "AlphaApp"}}});
  // Has no class, so its record is expected to carry no application name.
  const auto b = windows.create(
      {{"name", "b"}, {"w", 60}, {"h", 30}, {"title", "caf\u00e9"}, {"legacy_title", true}});
  // Carries this test's own process id, and the session runs in the same process, so the window
  // must be left out.
  const auto own = windows.create({{"name", "own"},
                                   {"w", 10},
                                   {"h", 10},
                                   {"title", "ours"},
                                   {"pid", static_cast<int>(getpid())}});
  // Has a title but no WM_STATE, so it does not count as an open window.
  const auto unmanaged = windows.create(
      {{"name", "u"}, {"w", 10}, {"h", 10}, {"title", "no WM_STATE"}, {"managed", false}});
  // Asks the session afresh on each call. It uses EXPECT_TRUE because a lambda that returns a
  // value cannot use ASSERT_TRUE; on failure it returns an empty list, which the size checks then
  // stop at.
  auto ids = [&] {
    auto listed = session->windows();
    EXPECT_TRUE(listed.has_value());
    std::vector<WindowRecord> out;
    if (auto* v = (listed ? &*listed : nullptr)) out = *v;
    return out;
  };
  auto first = ids();
  ASSERT_EQ(first.size(), 2u);
  // The most recently created window is on top, so b precedes a until a is raised.
  EXPECT_EQ(first[0], (WindowRecord{b, "café", std::nullopt, false, 60, 30}));
  EXPECT_EQ(first[1], (WindowRecord{a, "Älpha ✓", "AlphaApp", false, 50, 40}));
  windows.act("raise", "a");
  auto second = ids();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].id, a) << "raised window first";
  EXPECT_EQ(second[1].id, b);
  (void)own;
  (void)unmanaged;
}

TEST_F(X11CaptureTest, ClosedWindowCannotBeCaptured) {
  auto session = open();
  const auto id = windows.create({{"name", "gone"}, {"w", 10}, {"h", 10}, {"title", "gone"}});
  windows.act("destroy", "gone");
  EXPECT_TRUE(!(session->grab_window(id)));
  // Losing one window must not cost the caller the whole session.
  EXPECT_TRUE(session->usable());
}

}  // namespace
}  // namespace lumaquill::platform
