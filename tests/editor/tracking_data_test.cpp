#include "editor/tracking_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "base/unique_fd.h"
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

std::string nested(std::size_t depth, std::string_view open, std::string_view close,
                   std::string_view inside = "") {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inside.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inside;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// `count` copies of `element` as the events of a tracking file.
std::string events_of(std::size_t count, std::string_view element) {
  std::string text = R"({"captureContext": null, "events": [)";
  text.reserve(text.size() + count * (element.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += element;
  }
  return text + "]}";
}

// Hostile files are refused with a reason, or read as they are, and the reader is there to say
// so: a deep one once ended the program on the stack's guard page.
TEST(TrackingDataTest, HostileFilesGetAClearAnswer) {
  TempFolder folder{"lq-tracking"};
  // Larger than the reader takes, and sparse: refused on its size before a byte is read.
  const auto huge = write_file(folder.path() / "huge.json", R"({"events": [)");
  ASSERT_EQ(::truncate(huge.c_str(), 300 << 20), 0);
  const struct {
    const char* name;
    std::string text;
    std::string error;  // a part of the error; empty: read as it is
  } cases[] = {
      {"arrays 100,000 deep", nested(100'000, "[", "]"), "nesting deeper than 512 levels"},
      {"arrays 1,000,000 deep", nested(1'000'000, "[", "]"), "nesting deeper than 512 levels"},
      {"objects 100,000 deep", nested(100'000, R"({"a":)", "}", "1"),
       "nesting deeper than 512 levels"},
      {"deep inside an event",
       events_of(1, R"({"timestamp": 1, "type": "move", "x": )" + nested(600, "[", "]") + "}"),
       "nesting deeper than 512 levels"},
      {"NaN", R"({"events": [{"timestamp": NaN}]})", "line 1, column 27: syntax error"},
      {"Infinity", R"({"events": [{"timestamp": -Infinity}]})", "line 1, column 28: syntax error"},
      {"beyond a double", R"({"events": [{"timestamp": 1e400}]})",
       "number overflow parsing '1e400'"},
      {"the largest doubles", R"({"events": [{"timestamp": 1e308, "x": -1.7976931348623157e308}]})",
       ""},
      {"events of wrong types", R"({"captureContext": "left", "events": [1, "a", null, [], {}]})",
       ""},
      {"events not a list", R"({"events": {"0": {"timestamp": 1}}})", ""},
      {"millions of elements", events_of(5'000'000, "0"), "more than 4000000 values"},
  };
  testing::EditorTestContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write_file(folder.path() / "tracking.json", c.text);
    const auto reply = testing::call_command(commands::editor::video_file_commands(), context,
                                             "read_tracking_data", {{"path", path.string()}});
    if (c.error.empty()) {
      EXPECT_TRUE(reply.ok) << reply.value;
      EXPECT_EQ(reply.value, json::parse(c.text));
    } else {
      ASSERT_FALSE(reply.ok) << reply.value;
      const std::string error = reply.value.get<std::string>();
      EXPECT_TRUE(error.starts_with("Failed to parse tracking JSON: ")) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  const auto reply = testing::call_command(commands::editor::video_file_commands(), context,
                                           "read_tracking_data", {{"path", huge.string()}});
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.value,
            "Failed to read tracking file: " + huge.string() + ": the file is larger than 256 MiB");
}

// The resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// A file refused once its count of values is passed has built hundreds of megabytes of small
// values by then; they are freed, and their pages go back rather than stay with the allocator.
// Read on a thread of its own, as the command's worker does (its allocations land in an arena
// of that thread's).
TEST(TrackingDataTest, ARefusedLargeFileLeavesNoMemoryHeld) {
  TempFolder folder{"lq-tracking"};
  // Two values an element: past the count at about 2,000,000 one-element lists.
  const auto path = write_file(folder.path() / "tracking.json", events_of(2'100'000, "[0]"));
  const std::size_t before = resident_bytes();
  std::string error;
  std::size_t after = 0;
  // Measured while the reader lives on, as the runtime's workers do.
  std::thread reader([&] {
    {
      const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      auto value = read_tracking_data(fd.get());
      if (!value) error = std::move(value).error();
    }
    after = resident_bytes();
  });
  reader.join();
  EXPECT_NE(error.find("more than 4000000 values"), std::string::npos) << error;
  const std::size_t kept = after > before ? after - before : 0;
  EXPECT_LT(kept, std::size_t{32} << 20)
      << "resident " << before << " bytes before, " << after << " after";
}

}  // namespace
}  // namespace lumaquill::editor
