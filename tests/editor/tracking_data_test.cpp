#include "editor/tracking_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "commands/editor/video_file_commands.h"
#include "editor/editor_test_support.h"

namespace lumaquill::editor {
namespace {

using nlohmann::json;
using testing::TempFolder;
using testing::write_file;

TEST(TrackingDataTest, ReturnsTheFilesValueWhateverItsShape) {
  TempFolder folder{"lq-tracking"};
  const std::string with_context = R"({
  "captureContext": {"offsetX": -1920, "offsetY": 0, "width": 1920, "height": 1080},
  "events": [
    {"timestamp": 0, "type": "move", "x": 10, "y": 20, "cursorStyle": "text"},
    {"timestamp": 17, "type": "key", "key": "A", "pressed": true, "modifiers": ["Control"]},
    {"timestamp": 18446744073709551615, "type": "scroll", "dx": 0.5, "dy": -1}
  ],
  "extra": null
})";
  const std::string legacy =
      R"([{"timestamp": 1, "type": "click", "button": "left", "pressed": true}])";
  for (const std::string& text : {with_context, legacy, std::string("  42  \n")}) {
    SCOPED_TRACE(text);
    const auto path = write_file(folder.path() / "tracking.json", text);
    testing::EditorTestContext context;
    const auto reply = testing::call_command(commands::editor::video_file_commands(), context,
                                             "read_tracking_data", {{"path", path.string()}});
    EXPECT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, json::parse(text));
  }
}

TEST(TrackingDataTest, ReadAndParseFailuresCarryTheirPrefixes) {
  TempFolder folder{"lq-tracking"};
  const auto fifo = folder.path() / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string starts;
    std::string holds;
  } cases[] = {
      {(folder.path() / "gone.json").string(),
       "Failed to read tracking file: ", "No such file or directory"},
      // Refused at once: no writer is waited for.
      {fifo.string(), "Failed to read tracking file: ", "not a regular file but a named pipe"},
      {folder.path().string(), "Failed to read tracking file: ", "Is a directory"},
      {write_file(folder.path() / "a.json", "{\n  \"events\": [1, 2,]\n}").string(),
       "Failed to parse tracking JSON: ", "line 2, column"},
      {write_file(folder.path() / "b.json", "{\"events\": []} trailing").string(),
       "Failed to parse tracking JSON: ", "line 1, column"},
      {write_file(folder.path() / "c.json", "").string(),
       "Failed to parse tracking JSON: ", "line 1, column"},
  };
  testing::EditorTestContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto reply = testing::call_command(commands::editor::video_file_commands(), context,
                                             "read_tracking_data", {{"path", c.path}});
    ASSERT_FALSE(reply.ok);
    const std::string error = reply.value.get<std::string>();
    EXPECT_TRUE(error.starts_with(c.starts)) << error;
    EXPECT_NE(error.find(c.holds), std::string::npos) << error;
    // The parser's own text, without the library's exception tag.
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace lumaquill::editor
