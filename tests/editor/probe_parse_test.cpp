/*
 * Feeds hand-written FFmpeg output to video_info_from and has_video_stream and checks what they
 * read from it. description() builds a whole report around one duration line and one video line,
 * so a case changes just the part it is about. A value that cannot be read must come back as its
 * default: duration 0, size 1920x1080, 30 fps. The later tests repeat the reading with other line
 * ends and broken bytes, and check that a video stream is told from audio and from file names.
 */
#include "editor/probe_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace lumaquill::editor {
namespace {

// What FFmpeg 5 writes for a recording, with the parts each case changes marked by {}.
std::string description(const std::string& duration_line, const std::string& video_line,
                        const std::string& metadata = "") {
  // The metadata goes in ahead of the duration line, so a case can place a false "Duration:"
  // before the real one. It must bring its own line feeds, while the duration and video lines get
  // theirs here.
  return "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':\n"
         "  Metadata:\n"
         "    major_brand     : isom\n" +
         metadata + duration_line + "\n" + "  Stream #0:0[0x1](und): " + video_line + "\n" +
         "    Metadata:\n"
         "      handler_name    : VideoHandler\n"
         "At least one output file must be specified\n";
}

constexpr const char* kDurationLine = "  Duration: 00:00:10.00, start: 0.000000, bitrate: 215 kb/s";
constexpr const char* kVideoLine =
    "Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 1280x720 [SAR 1:1 DAR 16:9], "
    "210 kb/s, 30 fps, 30 tbr, 15360 tbn (default)";

// The text is the complete input, which may be cut short or hold several streams; the numbers are
// the expected result, defaults included.
struct Case {
  const char* name;
  std::string text;
  // In seconds: 00:01:05.52 is 60 + 5.52 = 65.52.
  double duration;
  std::uint32_t width;
  std::uint32_t height;
  double fps;
};

TEST(ProbeParseTest, ReadsEachValueOrKeepsItsDefault) {
  // Each value is looked for on its own. With "12x34, 1280x720, 25 fps" the small first match
  // rules out that line's size, so 640x480 comes from the next stream while 25 fps still comes
  // from the first. A time of two parts, 01:05.52, is not read as minutes and seconds but leaves
  // 0.
  const Case cases[] = {
      {"a recording", description(kDurationLine, kVideoLine), 10, 1280, 720, 30},
      {"hours", description("  Duration: 01:00:00.00, start: 0", kVideoLine), 3600, 1280, 720, 30},
      {"minutes and fractions", description("  Duration: 00:01:05.52, start: 0", kVideoLine), 65.52,
       1280, 720, 30},
      {"N/A", description("  Duration: N/A, bitrate: N/A", kVideoLine), 0, 1280, 720, 30},
      {"two parts", description("  Duration: 01:05.52, start: 0", kVideoLine), 0, 1280, 720, 30},
      {"no comma, text cut inside the fallback width", "  Duration: 00:01:00", 60, 1920, 1080, 30},
      {"no comma, nothing after the key", "  Duration: ", 0, 1920, 1080, 30},
      {"a metadata value holding the key, before the input's line",
       description(kDurationLine, kVideoLine,
                   "    comment         : Duration: 99:00:00.00, made by hand\n"),
       10, 1280, 720, 30},
      {"a continued metadata value holding the key",
       description(kDurationLine, kVideoLine,
                   "    comment         : first\n                    : Duration: 02:00:00.00,\n"),
       10, 1280, 720, 30},
      {"codec tag then the size",
       description(kDurationLine,
                   "Video: hevc (hvc1 / 0x31637661), yuv420p, "
                   "2560x1440, 60 fps"),
       10, 2560, 1440, 60},
      {"the first match of a line is under 100",
       description(kDurationLine, "Video: rawvideo, 12x34, 1280x720, 25 fps") +
           "  Stream #0:1: Video: h264, yuv420p, 640x480, 24 fps\n",
       10, 640, 480, 25},
      {"first Video: line without fps",
       description(kDurationLine, "Video: png, rgba, 1280x720") +
           "  Stream #0:1: Video: h264, yuv420p, 640x480, 25 fps\n",
       10, 1280, 720, 25},
      {"29.97 fps", description(kDurationLine, "Video: h264, yuv420p, 1920x1080, 29.97 fps"), 10,
       1920, 1080, 29.97},
      {"1k fps decides and fails",
       description(kDurationLine, "Video: h264, 320x240, 1k fps") +
           "  Stream #0:1: Video: h264, 320x240, 25 fps\n",
       10, 320, 240, 30},
      {"nothing to read", "", 0, 1920, 1080, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoInfo info = video_info_from(c.text);
    // Compared within a few units in the last place, since a sum such as 60 + 5.52 need not equal
    // the literal bit for bit.
    EXPECT_DOUBLE_EQ(info.duration, c.duration);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_DOUBLE_EQ(info.fps, c.fps);
  }
}

TEST(ProbeParseTest, LineEndsAndBrokenBytesDoNotChangeTheReading) {
  std::string crlf;
  for (char c : description(kDurationLine, kVideoLine)) {
    // The carriage return goes in before its line feed is appended, which turns each "\n" into
    // "\r\n".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // A file name FFmpeg echoes with bytes that are not UTF-8, decoded as the probe decodes.
  const std::string broken = to_valid_utf8("Input #0, mov, from 'caf\xe9\xff.mp4':\n" +
                                           description(kDurationLine, kVideoLine));
  for (const std::string& text : {crlf, broken}) {
    const VideoInfo info = video_info_from(text);
    EXPECT_DOUBLE_EQ(info.duration, 10);
    EXPECT_EQ(info.width, 1280u);
    EXPECT_EQ(info.height, 720u);
    EXPECT_DOUBLE_EQ(info.fps, 30);
  }
}

TEST(ProbeParseTest, TellsAVideoStreamFromAudioAndFromNoInputAtAll) {
  // The same text that gives 1280x720 above must also count as having a video stream.
  EXPECT_TRUE(has_video_stream(description(kDurationLine, kVideoLine)));
  EXPECT_FALSE(has_video_stream(
      "Input #0, wav, from 'tone.wav':\n  Duration: 00:00:02.00, bitrate: 768 kb/s\n"
      "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, 1 channels, s16\n"));
  EXPECT_FALSE(has_video_stream("notes.txt: Invalid data found when processing input\n"));
  // A file name that says "Video:" is not a stream.
  EXPECT_FALSE(has_video_stream("Input #0, wav, from 'Stream #0: Video: 1280x720.wav':\n"));
}

}  // namespace
}  // namespace lumaquill::editor
