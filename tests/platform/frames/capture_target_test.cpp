/*
 * Checks how a capture request, made of a kind, an id text and sometimes a window number, becomes
 * the rectangle to record or an error. Most requests go through resolve_capture_target with a
 * fixed monitor list and a function that supplies the windows, so no display is needed. The tables
 * hold either a target or an error text, and the loops pick their checks by which of the two it
 * is. Error texts are compared in full, so rewording one breaks a test. The last test calls the
 * area parser directly to show what is settled before any monitor is known.
 */
#include "platform/frames/capture_target.h"

#include <gtest/gtest.h>

namespace lumaquill::platform {
namespace {

using Kind = ResolvedTarget::Kind;

// Two monitors side by side, the second primary: X11 root coordinates are never negative.
const std::vector<Monitor> kTwo = {
    {.name = "left", .primary = false, .bounds = {0, 0, 1366, 768}},
    {.name = "right", .primary = true, .bounds = {1366, 0, 1920, 1080}},
};

// Each window stands for one rule: 1 has an odd size that must be made even, 2 cannot be matched
// by title, 3 has the exact title that 1 merely contains, 4 matches but is not shown, and 5 is one
// pixel wide, which rounds down to nothing.
std::vector<WindowCandidate> windows() {
  return {
      {.id = 1, .title = "Editor — notes.txt", .rect = {10, 20, 801, 601}},
      {.id = 2, .title = std::nullopt, .rect = {0, 0, 100, 100}},  // title unreadable: skipped
      {.id = 3, .title = "notes", .rect = {1400, 30, 640, 480}},
      {.id = 4, .title = "Hidden notes", .rect = {0, 0, 300, 300}, .shown = false},
      {.id = 5, .title = "Terminal", .rect = {5, 5, 1, 400}},
  };
}

struct Case {
  std::string kind;
  std::optional<std::string> id;
  std::variant<ResolvedTarget, std::string> expected;  // the target, or the error text
};

// Screens are lenient and areas strict: an unusable screen index means the primary monitor, while
// an unknown monitor in an area is an error. Numbers may carry a plus sign, so "+0" is monitor 0,
// but " 0" is not a number. Spaces are accepted around an area's coordinates, though not before
// its monitor index.
TEST(CaptureTargetTest, TargetsResolveToTheRectangleThatIsRecorded) {
  // Areas are shifted by their monitor, cut to it and then made even. "1:100,50,641,481" starts at
  // 1366 + 100 = 1466 and shrinks to 640 by 480. "0:-5,20,100,50" reaches from -5 to 95, so 95
  // columns are left on the monitor and 94 are recorded. "0:1300,700,200,200" keeps 1366 - 1300 =
  // 66 by 768 - 700 = 68. With x at 2147483647 adding the monitor's 1366 would overflow 32 bits,
  // and the answer must still be an error, not a wrapped position.
  const Case cases[] = {
      // Screens: an index that is no monitor's falls back to the primary.
      {"screen", "0", ResolvedTarget{Kind::Monitor, {0, 0, 1366, 768}}},
      {"screen", "1", ResolvedTarget{Kind::Monitor, {1366, 0, 1920, 1080}}},
      {"screen", "2", ResolvedTarget{Kind::Monitor, {1366, 0, 1920, 1080}}},
      {"screen", std::nullopt, ResolvedTarget{Kind::Monitor, {1366, 0, 1920, 1080}}},
      {"screen", " 0", ResolvedTarget{Kind::Monitor, {1366, 0, 1920, 1080}}},
      {"screen", "-1", ResolvedTarget{Kind::Monitor, {1366, 0, 1920, 1080}}},
      {"screen", "+0", ResolvedTarget{Kind::Monitor, {0, 0, 1366, 768}}},
      // Areas: relative to their monitor, sizes made even, cut to the monitor.
      {"area", "0:10,20,101,51", ResolvedTarget{Kind::Area, {10, 20, 100, 50}}},
      {"area", "1:100,50,641,481", ResolvedTarget{Kind::Area, {1466, 50, 640, 480}}},
      {"area", "0: 10 , 20 ,100,50", ResolvedTarget{Kind::Area, {10, 20, 100, 50}}},
      {"area", "0:-5,20,100,50", ResolvedTarget{Kind::Area, {0, 20, 94, 50}}},
      {"area", "0:1300,700,200,200", ResolvedTarget{Kind::Area, {1300, 700, 66, 68}}},
      {"area", "1:2147483647,0,100,100", "Region dimensions must be positive"},
      {"area", "0:10,20,1,50", "Region dimensions must be positive"},
      {"area", "0:5000,0,100,100", "Region dimensions must be positive"},
      {"area", "3:0,0,100,100", "Monitor index 3 not found"},
      {"area", " 0:1,2,3,4", "Invalid monitor id"},
      {"area", "x:1,2,3,4", "Invalid monitor id"},
      {"area", "0:1,2,3,4,", "Invalid region format, expected 'x,y,w,h'"},
      {"area", "0:1,2,3", "Invalid region format, expected 'x,y,w,h'"},
      {"area", "1", "Invalid area id format, expected 'monitor_id:x,y,w,h'"},
      {"area", "0:a,2,3,4", "Invalid region x coordinate"},
      {"area", "0:1,+-2,3,4", "Invalid region y coordinate"},
      {"area", "0:1,2,-3,4", "Invalid region width"},
      {"area", "0:1,2,3,4.5", "Invalid region height"},
      {"area", std::nullopt, "Area mode requires id parameter"},
      // Windows: the exact title first, else the first shown window holding the text.
      {"window", "notes", ResolvedTarget{Kind::Window, {1400, 30, 640, 480}, 3}},
      {"window", "Editor", ResolvedTarget{Kind::Window, {10, 20, 800, 600}, 1}},
      {"window", "Hidden", "Window not found: Failed to find a window with the name: Hidden"},
      {"window", "Terminal", "Window not found: the window \"Terminal\" has no area to record"},
      {"window", "", "Window mode requires id parameter"},
      {"window", std::nullopt, "Window mode requires id parameter"},
      {"display", "0", "Unknown target mode: display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.id.value_or("(none)"));
    const auto got = resolve_capture_target(c.kind, c.id, kTwo, [] { return windows(); });
    if (const auto* want = std::get_if<ResolvedTarget>(&c.expected)) {
      // Ends the test on an error, since the next lines read the value and a failed result has
      // none.
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *want);
      // The context is the recorded rectangle.
      EXPECT_EQ(got->context(), (CaptureContext{want->rect.x, want->rect.y,
                                                static_cast<std::uint32_t>(want->rect.width),
                                                static_cast<std::uint32_t>(want->rect.height)}));
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), std::get<std::string>(c.expected));
    }
  }
}

// Two terminals titled alike: the picker's choice is the window it names, not the first "bash".
TEST(CaptureTargetTest, AChosenWindowIsTheOneRecordedWhateverItsTitle) {
  const auto list = [] {
    return Result<std::vector<WindowCandidate>>(std::vector<WindowCandidate>{
        {.id = 7, .title = "bash", .rect = {0, 0, 640, 480}},
        {.id = 8, .title = "bash", .rect = {700, 0, 321, 241}},
        {.id = 9, .title = "bash", .rect = {0, 0, 300, 300}, .shown = false},
        {.id = 10, .title = std::nullopt, .rect = {50, 60, 200, 100}},
        {.id = 11, .title = "tiny", .rect = {0, 0, 1, 1}},
    });
  };
  struct IdCase {
    std::optional<std::string> title;
    std::uint32_t window;
    std::variant<ResolvedTarget, std::string> expected;
  };
  // Window 8 is 321 by 241 and records as 320 by 240. Window 10 has no title, yet its number is
  // enough to choose it. Window 9 is listed but hidden and 12 is not listed at all, and both give
  // the same error. Window 11 is found, but its single pixel rounds down to no area.
  const IdCase cases[] = {
      {"bash", 8, ResolvedTarget{Kind::Window, {700, 0, 320, 240}, 8}},
      {"bash", 7, ResolvedTarget{Kind::Window, {0, 0, 640, 480}, 7}},
      // The id decides; the title is only what the picker showed.
      {"something else", 8, ResolvedTarget{Kind::Window, {700, 0, 320, 240}, 8}},
      {std::nullopt, 10, ResolvedTarget{Kind::Window, {50, 60, 200, 100}, 10}},
      // Gone or minimised since it was picked: refused rather than another "bash" recorded.
      {"bash", 9, "Window not found: the chosen window is no longer shown"},
      {"bash", 12, "Window not found: the chosen window is no longer shown"},
      {std::nullopt, 11, "Window not found: the window \"tiny\" has no area to record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window));
    // The extra argument is the chosen window's number; with it the title no longer takes part in
    // the search.
    const auto got = resolve_capture_target("window", c.title, kTwo, list, c.window);
    if (const auto* want = std::get_if<ResolvedTarget>(&c.expected)) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), std::get<std::string>(c.expected));
    }
  }
  // Without an id the title rules stand: the first shown "bash".
  EXPECT_EQ(resolve_capture_target("window", "bash", kTwo, list)->window, 7u);
}

TEST(CaptureTargetTest, ListsThatCannotBeHad) {
  const MonitorList broken = Error{"no RandR"};
  // No window list is supplied here, so the request must fail on the monitors without needing one.
  EXPECT_EQ(resolve_capture_target("screen", "0", broken, {}).error(),
            "Failed to get monitors: no RandR");
  EXPECT_EQ(resolve_capture_target("area", "0:0,0,10,10", broken, {}).error(),
            "Failed to get monitors: no RandR");
  // An empty list is not a failed one: it was read, but has no monitor to fall back to, so the
  // error differs.
  EXPECT_EQ(resolve_capture_target("screen", "0", std::vector<Monitor>{}, {}).error(),
            "No primary monitor found");
  // The return type is spelled out because the body returns only an Error, and the lambda would
  // otherwise have that type.
  const auto failing = []() -> Result<std::vector<WindowCandidate>> {
    return Error{"the window manager lists no clients"};
  };
  EXPECT_EQ(resolve_capture_target("window", "x", kTwo, failing).error(),
            "Window not found: the window manager lists no clients");
}

TEST(CaptureTargetTest, AreaIdsAsWritten) {
  // The parser already makes sizes even, 641 to 640, but keeps the negative x, because cutting
  // needs the monitor's bounds.
  const auto id = parse_area_id("+1:-10,+20,641,480");
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, (AreaId{1, -10, 20, 640, 480}));
  // 4294967296 is 2^32, one more than an unsigned 32-bit number holds; it must be refused and not
  // wrap to 0.
  EXPECT_EQ(parse_area_id("0:1,2,4294967296,4").error(), "Invalid region width");
  // 2147483648 is 2^31, one more than a signed 32-bit coordinate holds.
  EXPECT_EQ(parse_area_id("0:2147483648,2,4,4").error(), "Invalid region x coordinate");
}

}  // namespace
}  // namespace lumaquill::platform
