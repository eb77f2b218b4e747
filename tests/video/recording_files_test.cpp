/*
 * Covers where recordings are stored and what their files are called. A folder is settled first, a
 * time becomes a stamp, and recording_files joins both into five paths, asking a caller's
 * predicate whether a path is taken. The tests answer that predicate themselves, so no recording
 * has to exist on disk.
 */
#include "video/recording_files.h"

#include <gtest/gtest.h>

#include <set>

namespace lumaquill::video {
namespace {

TEST(RecordingFilesTest, TheFolder) {
  const std::filesystem::path videos = "/home/u/Videos";
  EXPECT_EQ(*recording_folder(std::nullopt, videos), "/home/u/Videos/Lumaquill");
  EXPECT_EQ(*recording_folder("/media/rec", videos), "/media/rec");
  // A configured folder is refused unless absolute, not resolved against the current directory; a
  // URL counts as relative since it has no leading slash.
  for (const char* relative : {"rec", "./rec", "tcp://host:1", "-x", ""}) {
    SCOPED_TRACE(relative);
    const auto folder = recording_folder(relative, videos);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(),
              std::string("The output folder must be an absolute path: ") + relative);
  }
}

TEST(RecordingFilesTest, FiveNamesShareOneStamp) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025.
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 9;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 7;
  const std::string stamp = recording_stamp(t);
  EXPECT_EQ(stamp, "2025-03-09_14-05-07");

  const auto files = recording_files("/r", stamp, [](const auto&) { return false; });
  EXPECT_EQ(files.video, "/r/recording_2025-03-09_14-05-07.mp4");
  EXPECT_EQ(files.tracking, "/r/tracking_2025-03-09_14-05-07.json");
  EXPECT_EQ(files.audio_system, "/r/audio_system_2025-03-09_14-05-07.wav");
  EXPECT_EQ(files.audio_mic, "/r/audio_mic_2025-03-09_14-05-07.wav");
  EXPECT_EQ(files.webcam, "/r/webcam_2025-03-09_14-05-07.mp4");
  EXPECT_EQ(files.stamp, stamp);
}

// Two starts in one second: the second recording's five files get one suffix, whichever of the
// first one's files exist.
TEST(RecordingFilesTest, ANameClashGivesAllFiveOneSuffix) {
  // One taken name rules out a stamp for all five: the microphone file blocks plain S, the video
  // blocks S_2, and S_3 is the first that is free.
  const std::set<std::filesystem::path> taken{"/r/audio_mic_S.wav", "/r/recording_S_2.mp4"};
  const auto files =
      recording_files("/r", "S", [&](const auto& path) { return taken.contains(path); });
  EXPECT_EQ(files.stamp, "S_3");
  EXPECT_EQ(files.video, "/r/recording_S_3.mp4");
  EXPECT_EQ(files.audio_mic, "/r/audio_mic_S_3.wav");
  EXPECT_EQ(files.webcam, "/r/webcam_S_3.mp4");
}

}  // namespace
}  // namespace lumaquill::video
