/*
 * Checks which names pass for an export's temporary video, and the two commands that create such a
 * file and discard it again. A context remembers the files made through it, and a discard goes
 * ahead only when the name, the path and the file now standing there all agree with that record. A
 * file has to be created before its frames are written, and discarded through the same context.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/export/audio_mix_commands.h"
#include "editor/editor_test_support.h"
#include "export/temporary_video.h"
#include "temp_folder.h"

namespace lumaquill::commands::exporting {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::TempFolder;

// The rows show the rule: something must stand before the marker, _temp_video_ needs letters or
// digits after it, _temp_gif needs nothing more, and the name must end in the video's extension.
// Upper and lower case count the same.
TEST(TemporaryVideoNameTest, OnlyTheNamesAnExportRendersTo) {
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"clip_temp_video_m3x9k2.mp4", true}, {"clip_temp_video_m3x9k2.webm", true},
      {"Clip_TEMP_VIDEO_A1.MP4", true},     {"clip_temp_gif.mp4", true},
      {"clip.MP4_temp_gif.MP4", true},      {"clip.mp4", false},
      {"clip_temp_video_.mp4", false},      {"clip_temp_video_a-b.mp4", false},
      {"_temp_video_abc.mp4", false},       {"_temp_gif.mp4", false},
      {"clip_temp_video_abc.mov", false},   {"clip_temp_video_abc.mp4.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumaquill::exporting::is_export_temporary_video(c.name), c.temporary) << c.name;
  }
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One object stands for one run of the program, since its context carries the record of created
// videos from call to call.
struct TemporaryVideoCommands {
  EditorTestContext context;
  testing::Reply call(const std::string& command, const fs::path& path) {
    return call_command(audio_mix_commands(), context, command, json{{"path", path.string()}});
  }
  // Made through the command and written the way the page's writes do: into that same file.
  fs::path made(const fs::path& path) {
    const auto reply = call("create_export_video", path);
    EXPECT_TRUE(reply.ok) << reply.value;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "rendered frames";
    return path;
  }
};

TEST(DiscardExportVideoTest, RemovesOnlyATemporaryVideoMadeForAnExportInThisRun) {
  TempFolder folder{"lq-discard"};
  TemporaryVideoCommands commands;
  const fs::path own = commands.made(folder.path() / "talk_temp_video_k2.mp4");
  EXPECT_TRUE(commands.call("discard_export_video", own).ok);
  EXPECT_FALSE(fs::exists(own));
  // Gone already: nothing to do, no failure.
  EXPECT_TRUE(commands.call("discard_export_video", own).ok);

  // The user's files, each left byte for byte with the refusal saying so.
  const fs::path holiday =
      testing::write_file(folder.path() / "holiday_temp_video_2024.mp4", "the user's holiday");
  // The path is on record, but the rename below puts the user's file there. Going by the path
  // alone would delete that file.
  const fs::path swapped = commands.made(folder.path() / "clip_temp_video_a1.mp4");
  const fs::path elsewhere = testing::write_file(folder.path() / "mine.mp4", "the user's clip");
  fs::rename(elsewhere, swapped);
  // The reverse case: the file itself was made by the command, but this second name for it was
  // not. Going by the file's identity alone would remove a name the command never created.
  const fs::path linked = folder.path() / "clip_temp_video_b2.mp4";
  fs::create_hard_link(commands.made(folder.path() / "clip_temp_video_c3.mp4"), linked);
  // Fails on its name, before the question of who made it arises, hence the different refusal.
  const fs::path named = testing::write_file(folder.path() / "talk.mp4", "bytes");
  const struct {
    fs::path path;
    std::string refusal;
  } cases[] = {
      {holiday, "was not made by this program for an export: it is left as it is"},
      {swapped, "was not made by this program for an export: it is left as it is"},
      {linked, "was not made by this program for an export: it is left as it is"},
      {named, "not a temporary video of an export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = contents(c.path);
    const auto refused = commands.call("discard_export_video", c.path);
    ASSERT_FALSE(refused.ok);
    EXPECT_NE(refused.value.get<std::string>().find(c.refusal), std::string::npos) << refused.value;
    EXPECT_EQ(contents(c.path), before);
  }
  // Another run knows none of this one's files.
  TemporaryVideoCommands next_run;
  // Still there from the hard link case above, and on record in the first object's context but not
  // in this one.
  const fs::path earlier = folder.path() / "clip_temp_video_c3.mp4";
  EXPECT_FALSE(next_run.call("discard_export_video", earlier).ok);
  EXPECT_TRUE(fs::exists(earlier));
}

TEST(CreateExportVideoTest, MakesTheFileNewAndLeavesAFileAlreadyThereAsItIs) {
  TempFolder folder{"lq-create-video"};
  TemporaryVideoCommands commands;
  const fs::path fresh = folder.path() / "talk_temp_gif.mp4";
  ASSERT_TRUE(commands.call("create_export_video", fresh).ok);
  EXPECT_EQ(fs::file_size(fresh), 0u);
  // Its own file again (a render tried a second time): taken as it is.
  EXPECT_TRUE(commands.call("create_export_video", commands.made(fresh)).ok);

  const fs::path users = testing::write_file(folder.path() / "wedding_temp_gif.mp4", "the user's");
  const auto refused = commands.call("create_export_video", users);
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.value.get<std::string>().find("it is left as it is"), std::string::npos);
  EXPECT_EQ(contents(users), "the user's");
  // The refused create must not have put the file on record, or this discard would delete the
  // user's video.
  EXPECT_FALSE(commands.call("discard_export_video", users).ok);
  EXPECT_EQ(contents(users), "the user's");

  // A name that is refused must leave no empty file behind, as the last check shows.
  const auto unnamed = commands.call("create_export_video", folder.path() / "talk.mp4");
  ASSERT_FALSE(unnamed.ok);
  EXPECT_NE(unnamed.value.get<std::string>().find("not a temporary video of an export"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(folder.path() / "talk.mp4"));
}

}  // namespace
}  // namespace lumaquill::commands::exporting
