/*
 * Checks the pieces of a GIF export without running FFmpeg. The arguments of the palette pass and
 * the GIF pass are compared word for word, and the lines FFmpeg prints are parsed into seconds.
 * Those seconds, together with the trimmed length, drive a progress value that runs through both
 * passes. The remaining tests cover which input video counts as the export's own and how long a
 * reserved palette file lives.
 */
#include "export/gif_arguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/palette_file.h"
#include "temp_folder.h"

namespace lumaquill::exporting {
namespace {

using Args = std::vector<std::string>;

TEST(GifArgumentsTest, TrimsGoBeforeTheFirstInputAndAfterTheLastOfBothPasses) {
  const struct {
    // The start becomes a seek before the first input and the end becomes a length after the last
    // one, so 2 and 5 give -ss 2 and -t 3. A start of 0 writes no seek. Numbers keep their full
    // precision and never take an exponent, as the rows for 0.1 + 0.2 and 1e21 show.
    std::optional<double> start, end;
    Args palette, gif;
  } cases[] = {
      {std::nullopt,
       std::nullopt,
       {"-y", "-i", "file:/v/in.mp4", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {"-y", "-i", "file:/v/in.mp4", "-i", "file:/t/pal.png", "-lavfi",
        "fps=15,scale=640:-1:flags=lanczos [x]; [x][1:v] "
        "paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle",
        "-f", "gif", "file:/v/out.gif"}},
      {2,
       5,
       {"-y", "-ss", "2", "-i", "file:/v/in.mp4", "-t", "3", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {"-y", "-ss", "2", "-i", "file:/v/in.mp4", "-i", "file:/t/pal.png", "-t", "3", "-lavfi",
        "fps=15,scale=640:-1:flags=lanczos [x]; [x][1:v] "
        "paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle",
        "-f", "gif", "file:/v/out.gif"}},
      {0,
       5,
       {"-y", "-i", "file:/v/in.mp4", "-t", "5", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {}},
      {1.5,
       std::nullopt,
       {"-y", "-ss", "1.5", "-i", "file:/v/in.mp4", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {}},
      {std::nullopt,
       0.1 + 0.2,
       {"-y", "-i", "file:/v/in.mp4", "-t", "0.30000000000000004", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {}},
      {std::nullopt,
       1e21,
       {"-y", "-i", "file:/v/in.mp4", "-t", "1000000000000000000000", "-vf",
        "fps=15,scale=640:-1:flags=lanczos,palettegen=stats_mode=diff", "file:/t/pal.png"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.palette.size());
    const GifOptions options{"/v/in.mp4", "/v/out.gif", 15, 640, c.start, c.end};
    EXPECT_EQ(palette_pass_arguments(options, "/t/pal.png"), c.palette);
    // Rows that are only about how a trim is written leave the GIF arguments empty, and the second
    // pass is then not compared.
    if (!c.gif.empty()) {
      EXPECT_EQ(gif_pass_arguments(options, "/t/pal.png"), c.gif);
    }
  }
}

TEST(GifArgumentsTest, ProgressLinesGiveSeconds) {
  const struct {
    const char* line;
    // A time counts only with three fields and a space after it, so a line cut off right behind
    // the time gives nothing. The minus sign belongs to the hours alone: the minutes and seconds
    // of the negative row are added, not subtracted.
    std::optional<float> seconds;
  } cases[] = {
      {"frame=  120 fps= 30 q=-0.0 size=     512KiB time=00:00:04.00 bitrate= 1000.0kbits/s "
       "speed=2.0x",
       4.0f},
      {"size=1kB time=00:01:10.40 bitrate=1", 70.4f},
      {"time=01:00:00.00 x", 3600},
      {"size=0kB time=-577014:32:22.77 bitrate=-0.0kbits/s", -577014 * 3600.0f + 32 * 60 + 22.77f},
      {"size=1kB time=00:00:04.00", std::nullopt},
      {"size=N/A time=N/A bitrate=N/A", std::nullopt},
      {"time=00:04.00 speed=1x", std::nullopt},
      {"time=0:0:1:2 x", std::nullopt},
      {"no progress here", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto seconds = parse_ffmpeg_progress_time(c.line);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (seconds) {
      EXPECT_FLOAT_EQ(*seconds, *c.seconds);
    }
  }
}

// The palette pass is the first half of the GIF's progress, by the share of the video it has
// read; the GIF pass the second, by the time it has reached of the GIF's length, short of 100
// until the GIF is whole.
TEST(GifArgumentsTest, ProgressMovesThroughBothPasses) {
  const struct {
    std::uint64_t read, size;
    // The share read is scaled to 50, so 250 of 1000 gives 12.5. Reading more than the size stays
    // at 50, and a size of 0 gives 0 instead of a division by zero.
    float percent;
  } reading[] = {{0, 1000, 0}, {250, 1000, 12.5f}, {1000, 1000, 50}, {4000, 1000, 50}, {10, 0, 0}};
  for (const auto& c : reading) {
    SCOPED_TRACE(std::to_string(c.read) + " of " + std::to_string(c.size));
    EXPECT_FLOAT_EQ(palette_progress(c.read, c.size), c.percent);
  }
  const struct {
    float seconds, length, percent;
  } encoding[] = {{0, 40, 50}, {20, 40, 74.5f}, {4.91f, 5, 98.118f}, {50, 40, 99}, {3, 0, 50}};
  for (const auto& c : encoding) {
    SCOPED_TRACE(std::to_string(c.seconds) + " of " + std::to_string(c.length));
    EXPECT_FLOAT_EQ(encoding_progress(c.seconds, c.length), c.percent);
  }
}

TEST(GifArgumentsTest, TheLengthIsTheTrimmedSpanOfTheInputsDuration) {
  EXPECT_EQ(parse_ffmpeg_duration("  Duration: 00:01:05.50, start: 0.000000, bitrate: 1948 kb/s"),
            65.5f);
  EXPECT_EQ(parse_ffmpeg_duration("  Duration: N/A, bitrate: N/A"), std::nullopt);
  EXPECT_EQ(parse_ffmpeg_duration("  Duration: 00:00:05.00"), std::nullopt);
  const struct {
    std::optional<double> start, end;
    // The end, or the input's 40 s when there is none, less the start: 40 - 2 = 38 and 5 - 2 = 3.
    float length;
  } cases[] = {{std::nullopt, std::nullopt, 40},
               {2, std::nullopt, 38},
               {2, 5, 3},
               {std::nullopt, 5, 5},
               {0, 5, 5}};
  for (const auto& c : cases) {
    const GifOptions options{"/v/in.mp4", "/v/out.gif", 15, 640, c.start, c.end};
    EXPECT_FLOAT_EQ(gif_length(options, 40), c.length);
  }
}

TEST(GifArgumentsTest, OnlyTheExportsOwnTemporaryVideoCountsAsTemporary) {
  testing::TempFolder folder{"lq-gif-names"};
  const std::string dir = folder.path().string();
  const struct {
    std::string video, output;
    // True only for a video in the output's own folder, named after the output with _temp_gif.mp4
    // added. The marker in a folder name or under another stem does not count, while a dot step in
    // the path is ignored.
    bool temporary;
  } cases[] = {
      {dir + "/clip_temp_gif.mp4", dir + "/clip.gif", true},
      {dir + "/clip_temp_gif.mp4", dir + "/clip.GIF", true},
      {dir + "/./clip_temp_gif.mp4", dir + "/clip.gif", true},
      {dir + "/x_temp_gif_y/clip.mp4", dir + "/x_temp_gif_y/clip.gif", false},
      {dir + "/my_temp_gif_tests/in.mp4", dir + "/out.gif", false},
      {dir + "/other_temp_gif.mp4", dir + "/clip.gif", false},
      {dir + "/sub/clip_temp_gif.mp4", dir + "/clip.gif", false},
      {dir + "/clip_temp_gif.mp4.bak", dir + "/clip.gif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video + " -> " + c.output);
    EXPECT_EQ(is_temporary_gif_input(c.video, c.output), c.temporary);
  }
}

TEST(GifArgumentsTest, TwoPalettesOfOneMillisecondGetTwoFilesAndGoWithTheirOwner) {
  testing::TempFolder folder{"lq-palette"};
  std::filesystem::path first_path;
  {
    auto first = PaletteFile::reserve(folder.path(), 1700000000123);
    auto second = PaletteFile::reserve(folder.path(), 1700000000123);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->path(), folder.path() / "lumaquill_palette_1700000000123.png");
    EXPECT_NE(second->path(), first->path());
    EXPECT_TRUE(std::filesystem::exists(second->path()));
    // Copied out because first and its path end with this block, and the check below needs the
    // name afterwards.
    first_path = first->path();
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
  // An empty folder shows that the second palette, whose name was not kept, went with its owner
  // too.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace lumaquill::exporting
