/*
 * Drives get_video_info and get_video_thumbnails through call_command and compares the JSON
 * replies and error texts with exact values. Some tests use the generated media of test_media().
 * Others put a shell script in FFmpeg's place, in a temporary folder handed to EditorTestContext,
 * so that its output and the marks it leaves show what was run and how often. The probe cache
 * tests register a VideoProbeCache in the context's state before their first call. The last two
 * tests leave the commands aside and check the argument list built for one image.
 */
#include "commands/editor/video_file_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_test_support.h"
#include "editor/video_probe_cache.h"
#include "editor/video_thumbnails.h"
#include "platform/image/jpeg_codec.h"
#include "scoped_locale.h"

namespace lumaquill::commands::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::TempFolder;
using testing::test_media;

// Six bits per character gather in `bits`, and a byte is taken from the top of the waiting ones
// once there are eight. For "TW" the values 19 and 22 give 19 << 6 | 22 = 1238 with 12 bits
// waiting; 1238 >> 4 = 77 is 'M', and 4 bits stay for the next character.
std::vector<std::uint8_t> base64_decode(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // The 2 or 4 bits still waiting at the padding are filler, so they are dropped.
    if (c == '=') break;
    const auto at = alphabet.find(c);
    if (at == std::string::npos) {
      // An ASSERT_ macro returns void and would not compile in a function with a result, so the
      // failure is recorded by hand.
      ADD_FAILURE() << "not Base64: " << c;
      return {};
    }
    // Bytes already pushed stay above the waiting bits until they shift out of the unsigned value,
    // which is well defined. At most 10 bits wait at a time; the mask with 0xff below cuts the old
    // ones off.
    bits = bits << 6 | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count & 0xff));
    }
  }
  return out;
}

TEST(VideoFileCommandsTest, ProbesTheGeneratedClip) {
  EditorTestContext context;
  const auto reply = call_command(video_file_commands(), context, "get_video_info",
                                  {{"path", test_media().clip.string()}});
  ASSERT_TRUE(reply.ok) << reply.value;
  // The whole object is compared, so a missing or an additional key fails as well as a wrong
  // number.
  EXPECT_EQ(reply.value,
            (json{{"duration", 10.0}, {"width", 1280}, {"height", 720}, {"fps", 30.0}}));
}

// A file that is not a video must not pass for one with the defaults: callers that only reject
// on an error would keep a broken recording.
TEST(VideoFileCommandsTest, AMissingFileATextAndASoundAreErrorsForBothCommands) {
  EditorTestContext context;
  const std::string missing = (test_media().folder.path() / "gone.mp4").string();
  const std::string text = test_media().text.string();
  const std::string tone = test_media().tone.string();
  // Both commands must give the same text for the same bad path. The folder does exist, so it has
  // to get past the "not found" answer and fail on reading, with the system's own error text.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {missing, "Video file not found: " + missing},
      {text, "No video stream in " + text},
      {tone, "No video stream in " + tone},
      {test_media().folder.path().string(),
       "Cannot read video file " + test_media().folder.path().string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto info =
        call_command(video_file_commands(), context, "get_video_info", {{"path", c.path}});
    EXPECT_FALSE(info.ok);
    EXPECT_EQ(info.value, c.error);
    const auto strip = call_command(video_file_commands(), context, "get_video_thumbnails",
                                    {{"path", c.path}, {"count", 2}});
    EXPECT_FALSE(strip.ok);
    EXPECT_EQ(strip.value, c.error);
  }
}

// The 10 s clip in 20 parts gives steps of 0.5 s, from 0 to 9.5, so no image is asked for at the
// very end. Without a thumbWidth the width is 160, and the height follows from the clip's shape:
// 720 * 160 / 1280 = 90.
TEST(VideoFileCommandsTest, TwentyThumbnailsEveryHalfSecondDecodeAsJpegsOfTheScaledSize) {
  EditorTestContext context;
  const auto reply = call_command(video_file_commands(), context, "get_video_thumbnails",
                                  {{"path", test_media().clip.string()}, {"count", 20}});
  ASSERT_TRUE(reply.ok) << reply.value;
  ASSERT_EQ(reply.value.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const json& item = reply.value[i];
    EXPECT_DOUBLE_EQ(item["time"].get<double>(), 0.5 * static_cast<double>(i));
    // get<std::string>() throws on another JSON type; the assertion ends the test with a readable
    // failure first.
    ASSERT_TRUE(item["data"].is_string());
    const auto jpeg = base64_decode(item["data"].get<std::string>());
    const auto picture = platform::decode_jpeg(jpeg);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 160u);
    EXPECT_EQ(picture->height, 90u);
  }
}

TEST(VideoFileCommandsTest, ThumbnailCountsAndWidthsOutsideTheirBoundsAreRefusedBeforeFfmpeg) {
  // A fake FFmpeg that leaves a mark: none of the refused calls may start it.
  TempFolder fake{"lq-thumb-bounds"};
  testing::write_fake_ffmpeg(fake.path(), "touch '" + (fake.path() / "ran").string() + "'\n");
  EditorTestContext context(fake.path());
  // 4000000000 fits an unsigned but not a signed 32-bit integer, so the message also shows that
  // the count did not wrap to a negative number. 101 and 15 are the nearest values outside the
  // bounds. A null width counts as not given, while 0 is a given width and is refused.
  const struct {
    json count;
    json width;
    std::string error;
  } cases[] = {
      {4000000000u, nullptr, "Too many thumbnails requested: 4000000000 (at most 100)"},
      {101, nullptr, "Too many thumbnails requested: 101 (at most 100)"},
      {1, 8000, "Thumbnail width out of range: 8000 (16 to 1920)"},
      {1, 15, "Thumbnail width out of range: 15 (16 to 1920)"},
      {1, 0, "Thumbnail width out of range: 0 (16 to 1920)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const auto refused = call_command(
        video_file_commands(), context, "get_video_thumbnails",
        {{"path", test_media().clip.string()}, {"count", c.count}, {"thumbWidth", c.width}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, c.error);
  }
  // One look after the loop is enough: a start in any of the cases would have left the mark.
  EXPECT_FALSE(std::filesystem::exists(fake.path() / "ran"));
}

// Zero images is a valid request with an empty array as its answer, not an error, and the upper
// bound of 1920 itself is still allowed.
TEST(VideoFileCommandsTest, ThumbnailCountOfNoneAndTheWidestWidth) {
  EditorTestContext context;
  const auto none = call_command(video_file_commands(), context, "get_video_thumbnails",
                                 {{"path", test_media().clip.string()}, {"count", 0}});
  ASSERT_TRUE(none.ok) << none.value;
  EXPECT_EQ(none.value, json::array());
  const auto widest =
      call_command(video_file_commands(), context, "get_video_thumbnails",
                   {{"path", test_media().clip.string()}, {"count", 1}, {"thumbWidth", 1920}});
  ASSERT_TRUE(widest.ok) << widest.value;
  EXPECT_EQ(widest.value.size(), 1u);
}

// A fake FFmpeg that describes a 10 s video, writes nothing for the image at 5 s, nothing for
// the key frame at 7.5 s (as after a file's last key frame) but the exact frame there, and
// answers the others with bytes naming their seek; the runs overlap, the reply keeps time order.
TEST(VideoFileCommandsTest, AnImageWithoutBytesIsLeftOutAndTheRestKeepTheirOrder) {
  TempFolder folder{"lq-thumbs"};
  // The script reads its arguments by position, so it depends on their order. A key frame run
  // starts with "-skip_frame nokey -noaccurate_seek -ss", which puts the seek at $5 and the scale
  // at ${13}. An exact run starts at "-ss", three places earlier: $2 and ${10}. The braces matter,
  // since $13 would mean $1 followed by a 3. A probe starts with "-i" and exits with 1, as FFmpeg
  // does without an output file, so its description must be read despite the status.
  testing::write_fake_ffmpeg(folder.path(), R"(
if [ "$1" = "-i" ]; then
  echo '  Duration: 00:00:10.00, start: 0.000000' >&2
  echo '  Stream #0:0: Video: h264, yuv420p, 1280x720, 30 fps' >&2
  exit 1
fi
if [ "$1" = "-ss" ]; then kind=exact seek=$2 scale=${10}; else kind=key seek=$5 scale=${13}; fi
[ "$seek" = "5.000" ] && exit 0
[ "$seek" = "7.500" ] && [ "$kind" = key ] && exit 0
printf '%s image at %s %s' "$kind" "$seek" "$scale"
)");
  const auto video = testing::write_file(folder.path() / "v.mp4", "x");
  EditorTestContext context(folder.path());
  const auto reply = call_command(video_file_commands(), context, "get_video_thumbnails",
                                  {{"path", video.string()}, {"count", 4}, {"thumbWidth", 120}});
  ASSERT_TRUE(reply.ok) << reply.value;
  ASSERT_EQ(reply.value.size(), 3u);
  // Four images over 10 s fall at 0, 2.5, 5 and 7.5. At 5 both kinds of run stay empty, so the
  // image is dropped; at 7.5 the exact run fills in for the key frame.
  const double times[] = {0, 2.5, 7.5};
  const char* images[] = {"key image at 0.000", "key image at 2.500", "exact image at 7.500"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(reply.value[i]["time"].get<double>(), times[i]);
    const auto bytes = base64_decode(reply.value[i]["data"].get<std::string>());
    // The ending shows that the requested width of 120 reached the scale filter, with the height
    // left to FFmpeg.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(images[i]) + " scale=120:-1");
  }
}

// A fake FFmpeg whose probe counts its runs in the file "probes" and, after `hold`, answers with
// the length in the file "length"; its images name their seek.
void write_counting_ffmpeg(const fs::path& folder, const std::string& hold = "") {
  // `hold` is shell text spliced in after the run is counted and before it answers, so a run that
  // is being held is already in "probes". Image runs do not start with "-i" and are not counted.
  // The script finds its files beside itself through $0, whatever the working directory is.
  testing::write_fake_ffmpeg(folder, R"(
here=$(dirname "$0")
if [ "$1" = "-i" ]; then
  echo probe >> "$here/probes"
)" + hold + R"(
  echo "  Duration: $(cat "$here/length"), start: 0.000000" >&2
  echo '  Stream #0:0: Video: h264, yuv420p, 1280x720, 30 fps' >&2
  exit 1
fi
printf 'image at %s' "$5"
)");
  // The length lives in a file of its own so that a test can change the next probe's answer
  // without rewriting the script.
  testing::write_file(folder / "length", "00:00:10.00");
}

// Without a "probes" file the stream fails to open and the result is 0, which is right for no
// runs.
std::size_t probe_runs(const fs::path& folder) {
  std::ifstream in(folder / "probes");
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The strip's probe reuses the opening's while the file is as it was; a file written since is
// probed again, and its new length places the images.
TEST(VideoFileCommandsTest, AProbeIsReusedUntilTheFileChanges) {
  TempFolder folder{"lq-probe-cache"};
  write_counting_ffmpeg(folder.path());
  const auto video = testing::write_file(folder.path() / "v.mp4", "x");
  EditorTestContext context(folder.path());
  context.state().manage(std::make_shared<lumaquill::editor::VideoProbeCache>(), "cache");
  // EXPECT_TRUE is used because the lambda returns a value, which the ASSERT_ macros do not allow.
  const auto strip_times = [&] {
    const auto reply = call_command(video_file_commands(), context, "get_video_thumbnails",
                                    {{"path", video.string()}, {"count", 2}});
    EXPECT_TRUE(reply.ok) << reply.value;
    std::vector<double> times;
    for (const auto& image : reply.value) times.push_back(image["time"].get<double>());
    return times;
  };

  ASSERT_TRUE(
      call_command(video_file_commands(), context, "get_video_info", {{"path", video.string()}})
          .ok);
  EXPECT_EQ(probe_runs(folder.path()), 1u);
  // Two images over 10 s fall at 0 and 5, and the run count stays at 1 because the length comes
  // from the earlier probe.
  EXPECT_EQ(strip_times(), (std::vector<double>{0, 5}));
  EXPECT_EQ(probe_runs(folder.path()), 1u);

  // Changing "length" alone would go unnoticed, as it is not the probed file. Writing "xy" over
  // "x" changes the video's size from 1 to 2 bytes, so the files differ even where the clock is
  // too coarse to tell the two writes apart. The new length of 4 s moves the second image to 2.
  testing::write_file(folder.path() / "length", "00:00:04.00");
  testing::write_file(video, "xy");
  EXPECT_EQ(strip_times(), (std::vector<double>{0, 2}));
  EXPECT_EQ(probe_runs(folder.path()), 2u);
}

// An opening asks for the probe and the strip at once: the second waits for the first's FFmpeg
// run instead of starting its own.
TEST(VideoFileCommandsTest, TwoCallsProbingOneFileAtOnceShareOneRun) {
  TempFolder folder{"lq-probe-once"};
  // The held probe reports itself through "started" and then polls for "go". It gives up after 600
  // sleeps of 0.05 s, about 30 s, so a failing test ends instead of hanging.
  write_counting_ffmpeg(folder.path(), R"(
  : > "$here/started"
  i=0
  while [ ! -e "$here/go" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
)");
  const auto video = testing::write_file(folder.path() / "v.mp4", "x");
  EditorTestContext context(folder.path());
  context.state().manage(std::make_shared<lumaquill::editor::VideoProbeCache>(), "cache");

  // Each thread writes its own reply, and both are read only after the joins, so no lock is
  // needed.
  testing::Reply info, strip;
  std::thread first([&] {
    info =
        call_command(video_file_commands(), context, "get_video_info", {{"path", video.string()}});
  });
  // The second call may start only once the first one's probe is running; otherwise the two would
  // race for who probes. The wait ends after about 10 s at the latest.
  for (int i = 0; i < 2000 && !fs::exists(folder.path() / "started"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::thread second([&] {
    strip = call_command(video_file_commands(), context, "get_video_thumbnails",
                         {{"path", video.string()}, {"count", 2}});
  });
  // This has to come before the joins, or the first call would sit out the script's whole wait.
  // The second call may be waiting by now or may arrive after the answer is stored; one run is
  // expected either way.
  testing::write_file(folder.path() / "go", "");
  first.join();
  second.join();

  ASSERT_TRUE(info.ok) << info.value;
  ASSERT_TRUE(strip.ok) << strip.value;
  EXPECT_EQ(info.value["duration"], 10.0);
  ASSERT_EQ(strip.value.size(), 2u);
  EXPECT_EQ(strip.value[1]["time"], 5.0);
  EXPECT_EQ(probe_runs(folder.path()), 1u);
}

// The times stay unrounded for the reply while the seek text is rounded: 2 * (10 / 3) = 6.666...
// is written as "6.667". The path with a space stays a single argument, since the list is not
// parsed by a shell.
TEST(VideoFileCommandsTest, ThumbnailRunsSeekToThreeDecimalsAndKeepTheExactTime) {
  const auto times = lumaquill::editor::thumbnail_times(10, 3);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_DOUBLE_EQ(times[1], 10.0 / 3);
  EXPECT_DOUBLE_EQ(times[2], 2 * (10.0 / 3));
  EXPECT_EQ(lumaquill::editor::thumbnail_arguments(times[2], "/v/a b.mp4", 160),
            (std::vector<std::string>{"-skip_frame",
                                      "nokey",
                                      "-noaccurate_seek",
                                      "-ss",
                                      "6.667",
                                      "-threads",
                                      "1",
                                      "-i",
                                      "file:/v/a b.mp4",
                                      "-vframes",
                                      "1",
                                      "-vf",
                                      "scale=160:-1",
                                      "-f",
                                      "image2pipe",
                                      "-vcodec",
                                      "mjpeg",
                                      "-q:v",
                                      "8",
                                      "pipe:1"}));
}

TEST(VideoFileCommandsTest, TheSeekKeepsItsPointUnderADecimalCommaLocale) {
  const testing::ScopedLocale german(testing::kDecimalCommaLocale);
  // Without the locale the check below would pass without proving anything, so a missing one is a
  // failure.
  ASSERT_TRUE(german.ok()) << testing::kDecimalCommaLocale << " is not installed";
  // Index 4 is the value after "-ss". Formatting that follows the locale would write "0,500" here.
  EXPECT_EQ(lumaquill::editor::thumbnail_arguments(0.5, "/v/a.mp4", 160)[4], "0.500");
}

}  // namespace
}  // namespace lumaquill::commands::editor
