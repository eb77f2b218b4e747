/*
 * Checks the exact text that tracking data is serialised to. Whole files are compared with
 * fixtures, so a change in spacing, key order or number form fails, while two narrower tests
 * search a single event's text for the number and string rules. Each fixture is paired in a table
 * with the context and events that must reproduce it, so the two have to change together.
 */
#include "tracking/tracking_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumaquill::tracking {
namespace {

using platform::ButtonChange;
using platform::CaptureContext;
using platform::KeyChange;
using platform::PointerMove;
using platform::WheelTurn;

std::string golden(const std::string& name) {
  std::ifstream in(std::filesystem::path(LQ_TEST_FIXTURES) / "tracking" / name, std::ios::binary);
  // This does not stop the test: a missing fixture yields an empty string, and the remaining cases
  // still run.
  EXPECT_TRUE(in) << "missing fixture " << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct GoldenCase {
  std::string fixture;
  std::optional<CaptureContext> context;
  std::vector<TrackingEvent> events;
};

std::vector<GoldenCase> golden_cases() {
  return {
      {"all_kinds.json",
       CaptureContext{-1280, -200, 3840, 2160},
       {
           {0, PointerMove{640, 360, "text"}},
           {16, PointerMove{-1280, 0, std::nullopt}},
           {17, PointerMove{0.1, std::numeric_limits<double>::quiet_NaN(), std::nullopt}},
           {250, ButtonChange{"Left", true}},
           {251, ButtonChange{"Unknown(1)", false}},
           {300, WheelTurn{0, -1}},
           {301, WheelTurn{2, 0}},
           {5000, KeyChange{"\\", true, {}}},
           {std::numeric_limits<std::uint64_t>::max(), KeyChange{"S", false, {"Control", "Shift"}}},
       }},
      {"no_events.json", CaptureContext{0, 0, 1920, 1080}, {}},
      {"null_context.json", std::nullopt, {{42, KeyChange{"\"", true, {"Alt"}}}}},
  };
}

TEST(TrackingFile, MatchesGoldenFilesByteForByte) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(tracking_file_text(c.context, c.events), golden(c.fixture));
  }
}

TEST(TrackingFile, CoordinatesInShortestFormThatReadsBack) {
  const struct {
    double x;
    std::string text;
  } cases[] = {
      {640, "640.0"},  {-1280, "-1280.0"},
      {0, "0.0"},      {-0.0, "-0.0"},
      {1.5, "1.5"},    {0.30000000000000004, "0.30000000000000004"},
      {1e21, "1e+21"}, {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The comma and newline in the search text mark the number's end, so 1.5 can't match a longer
    // form such as 1.50.
    const std::string event = tracking_event_text({1, PointerMove{c.x, 2, std::nullopt}});
    EXPECT_NE(event.find("\"x\": " + c.text + ",\n"), std::string::npos) << event;
  }
}

TEST(TrackingFile, StringsUseJsonEscapes) {
  const std::string event = tracking_event_text({1, ButtonChange{"a\"b\\c\n\x01", true}});
  EXPECT_NE(event.find(R"("button": "a\"b\\c\n\u0001",)"), std::string::npos) << event;
}

}  // namespace
}  // namespace lumaquill::tracking
