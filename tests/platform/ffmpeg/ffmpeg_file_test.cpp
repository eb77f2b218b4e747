/*
 * Checks the two directions between paths and ffmpeg's "file:" arguments: building an argument
 * from a path, and reading a held descriptor's number back out of one. The case with
 * held_file_path(7) runs through both, which ties the two formats together.
 */
#include "platform/ffmpeg/ffmpeg_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace lumaquill::platform {
namespace {

TEST(FfmpegFileTest, PathsAreAbsoluteNormalisedFiles) {
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  // After "file:" the text "tcp:" is just a folder name; normalising also turns "//" into "/" and
  // drops "a/..".
  const Case cases[] = {
      {"/home/u/tcp://evil:1/recording.mp4", "file:/home/u/tcp:/evil:1/recording.mp4"},
      {"/home/u/-x/recording.mp4", "file:/home/u/-x/recording.mp4"},
      {"/home/u/a/../b/recording.mp4", "file:/home/u/b/recording.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ffmpeg_file_argument(c.path), c.expected);
  // A relative name is resolved against the current folder, so a leading dash cannot read as an
  // option.
  EXPECT_EQ(ffmpeg_file_argument("-version"),
            "file:" + (std::filesystem::current_path() / "-version").string());
}

// Only an argument that is exactly a held file's name hands a descriptor down: a path that merely
// starts like one is an ordinary file.
TEST(FfmpegFileTest, OnlyAWholeHeldNameNamesADescriptor) {
  struct Case {
    std::string argument;
    std::optional<int> fd;
  };
  // 99999999999 does not fit an int and must give no descriptor, not a wrapped number.
  const Case cases[] = {
      {ffmpeg_file_argument(held_file_path(7)), 7},
      {"file:/dev/fd/12", 12},
      {"file:/dev/fd/7/clip.mp4", std::nullopt},
      {"file:/dev/fd/7x", std::nullopt},
      {"file:/dev/fd/", std::nullopt},
      {"file:/dev/fd/-1", std::nullopt},
      {"file:/dev/fd/99999999999", std::nullopt},
      {"/dev/fd/7", std::nullopt},
      {"file:/home/u/dev/fd/7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(held_file_descriptor(c.argument), c.fd) << c.argument;
}

}  // namespace
}  // namespace lumaquill::platform
