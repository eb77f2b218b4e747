#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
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

TEST(DiscardExportVideoTest, RemovesATemporaryVideoAndNothingElse) {
  TempFolder folder{"lq-discard"};
  const fs::path temporary = folder.path() / "talk_temp_video_k2.mp4";
  const fs::path mine = folder.path() / "talk.mp4";
  for (const auto& path : {temporary, mine}) std::ofstream(path) << "bytes";
  EditorTestContext context;
  const auto discard = [&](const fs::path& path) {
    return call_command(audio_mix_commands(), context, "discard_export_video",
                        json{{"path", path.string()}});
  };

  EXPECT_TRUE(discard(temporary).ok);
  EXPECT_FALSE(fs::exists(temporary));
  // Gone already: nothing to do, no failure.
  EXPECT_TRUE(discard(temporary).ok);

  const auto refused = discard(mine);
  ASSERT_FALSE(refused.ok);
  EXPECT_NE(refused.value.get<std::string>().find("not a temporary video of an export"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(mine));
}

}  // namespace
}  // namespace lumaquill::commands::exporting
