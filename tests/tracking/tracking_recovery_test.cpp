/*
 * Checks how tracking files that were cut short are made whole, first as text and then on disk.
 * The text test cuts one complete file at each possible length and parses what recovery returns,
 * working out the expected events from where each one ends. The folder test sets out leftover
 * .part files and checks which are closed, which stay, and what the call returns.
 */
#include "tracking/tracking_recovery.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "temp_folder.h"
#include "tracking/tracking_file.h"

namespace lumaquill::tracking {
namespace {

namespace fs = std::filesystem;
using platform::CaptureContext;
using platform::KeyChange;
using platform::PointerMove;
using testing::TempFolder;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

const CaptureContext kContext{10, 20, 640, 480};
const std::vector<TrackingEvent> kEvents = {
    {5, PointerMove{1.5, 2.0, "default"}},
    {9, KeyChange{"A", true, {"Shift", "Control"}}},
    {12, PointerMove{3.0, 4.0, std::nullopt}},
};

// A file cut off anywhere (a kill of the program) is made whole with the events that were whole,
// in order, and its context when that was written.
TEST(TrackingRecoveryTest, EveryCutOfTheFileReadsBackWithItsWholeEvents) {
  const std::string full = tracking_file_text(kContext, kEvents);
  // Where each event's text ends in the file.
  std::vector<std::size_t> ends;
  for (std::size_t n = 1; n <= kEvents.size(); ++n) {
    const std::vector<TrackingEvent> first(kEvents.begin(), kEvents.begin() + n);
    const std::string text = tracking_file_text(kContext, first);
    // The text of the first n events matches the full file up to the closing tail, so its length
    // without that tail is the offset where event n ends in the full file.
    ends.push_back(text.size() - tracking_file_tail(true).size());
  }
  const auto events_at = full.find("\"events\": ");
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const auto text = whole_tracking_text(std::string_view(full).substr(0, cut));
    ASSERT_TRUE(text);
    const auto json = nlohmann::json::parse(*text);
    // Counts the events that end at or before the cut; one cut even a byte short of its end is
    // expected to be lost.
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    if (cut == full.size()) {
      EXPECT_EQ(*text, full);
    }
    ASSERT_EQ(json["events"].size(), whole);
    // With no whole event, whole - 1 would wrap around to a huge index.
    if (whole > 0) {
      EXPECT_EQ(json["events"][whole - 1]["timestamp"], kEvents[whole - 1].timestamp);
    }
    // The searched key, with its quotes, colon and space, is 10 characters long. From there on the
    // context is expected back; any earlier cut gives null.
    if (cut >= events_at + 10) {
      EXPECT_EQ(json["captureContext"]["width"], 640);
    } else {
      EXPECT_TRUE(json["captureContext"].is_null());
    }
  }
  EXPECT_FALSE(whole_tracking_text("not a tracking file"));
}

TEST(TrackingRecoveryTest, LeftFilesAreClosedUnderTheirOwnName) {
  TempFolder dir;
  const std::string full = tracking_file_text(kContext, kEvents);
  const auto killed = dir.path() / "tracking_20260101_120000.json.part";
  write(killed, full.substr(0, full.find("\"events\": ") + 10));  // as found after a kill -9
  // One whose own name is taken, and one that is no tracking file: both left alone.
  const auto taken = dir.path() / "tracking_20260101_130000.json.part";
  write(taken, full.substr(0, 40));
  write(dir.path() / "tracking_20260101_130000.json", full);
  const auto foreign = dir.path() / "tracking_20260101_140000.json.part";
  write(foreign, "something else");

  const auto made = close_left_tracking_files(dir.path());
  // Asserted rather than expected, because made[0] is read next.
  ASSERT_EQ(made, (std::vector<fs::path>{dir.path() / "tracking_20260101_120000.json"}));
  const auto json = nlohmann::json::parse(read_all(made[0]));
  EXPECT_EQ(json["captureContext"]["offsetY"], 20);
  EXPECT_TRUE(json["events"].empty());
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_EQ(read_all(taken), full.substr(0, 40));
  EXPECT_EQ(read_all(foreign), "something else");
  // A folder that doesn't exist gives an empty list, not an exception.
  EXPECT_TRUE(close_left_tracking_files(dir.path() / "missing").empty());
}

}  // namespace
}  // namespace lumaquill::tracking
