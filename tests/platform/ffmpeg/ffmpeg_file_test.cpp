#include "platform/ffmpeg/ffmpeg_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lumaquill::platform {
namespace {

TEST(FfmpegFileTest, PathsAreAbsoluteNormalisedFiles) {
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/u/tcp://evil:1/recording.mp4", "file:/home/u/tcp:/evil:1/recording.mp4"},
      {"/home/u/-x/recording.mp4", "file:/home/u/-x/recording.mp4"},
      {"/home/u/a/../b/recording.mp4", "file:/home/u/b/recording.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ffmpeg_file_argument(c.path), c.expected);
  EXPECT_EQ(ffmpeg_file_argument("-version"),
            "file:" + (std::filesystem::current_path() / "-version").string());
}

}  // namespace
}  // namespace lumaquill::platform
