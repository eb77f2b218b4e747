#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/editor/video_file_commands.h"
#include "editor/editor_test_support.h"
#include "temp_folder.h"
#include "tracking/tracking_file.h"

namespace lumaquill::commands::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::TempFolder;

// A program killed while it recorded left the tracking file as "<name>.part", cut off inside an
// event: the editor, asking for the file by its own name, reads the part as it stands, with
// the events that were written whole. The part itself is left for the next recording's start.
TEST(TrackingPartTest, TheTrackingFileLeftByAKilledProgramReadsAsItStands) {
  TempFolder dir;
  const std::vector<tracking::TrackingEvent> events = {
      {5, platform::PointerMove{1.5, 2.0, "default"}},
      {9, platform::KeyChange{"A", true, {"Shift"}}},
      {12, platform::PointerMove{3.0, 4.0, std::nullopt}},
  };
  const std::string full =
      tracking::tracking_file_text(platform::CaptureContext{10, 20, 640, 480}, events);
  const std::string cut = full.substr(0, full.rfind("\"timestamp\": 12") + 6);
  const fs::path whole = dir.path() / "tracking_20260101_120000.json";
  const fs::path part = dir.path() / "tracking_20260101_120000.json.part";
  std::ofstream(part, std::ios::binary) << cut;
  EditorTestContext context;
  const auto read = [&](const fs::path& path) {
    return call_command(video_file_commands(), context, "read_tracking_data",
                        json{{"path", path.string()}});
  };

  const auto reply = read(whole);
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value["captureContext"]["width"], 640);
  ASSERT_EQ(reply.value["events"].size(), 2u);
  EXPECT_EQ(reply.value["events"][1]["key"], "A");
  EXPECT_FALSE(fs::exists(whole));
  std::ifstream in(part, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cut);

  // A part that is no tracking file, or no part at all: the file is missing, as before.
  const fs::path other = dir.path() / "tracking_20260101_130000.json";
  std::ofstream(dir.path() / "tracking_20260101_130000.json.part") << "something else";
  for (const fs::path& path : {other, dir.path() / "tracking_20260101_140000.json"}) {
    SCOPED_TRACE(path);
    const auto missing = read(path);
    ASSERT_FALSE(missing.ok);
    EXPECT_NE(missing.value.get<std::string>().find(path.string()), std::string::npos)
        << missing.value;
  }
}

}  // namespace
}  // namespace lumaquill::commands::editor
