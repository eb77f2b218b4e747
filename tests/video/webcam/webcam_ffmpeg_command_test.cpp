/*
 * Checks the FFmpeg arguments for a webcam recording, first as exact lists and then by running
 * them. One form writes a fragmented MP4 alone; the other, chosen by setting a plain path, sends
 * the same encoded packets through FFmpeg's tee to a fragmented and a plain file. The last test
 * encodes the same frames both ways and compares the bytes, so it needs a working FFmpeg.
 */
#include "video/webcam/webcam_ffmpeg_command.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ffmpeg/ffmpeg_file.h"
#include "temp_folder.h"
#include "video/plain_mp4.h"
#include "video/recorder/ffmpeg_on_path.h"

namespace lumaquill::video::webcam {
namespace {

namespace fs = std::filesystem;

TEST(WebcamFfmpegCommandTest, Golden) {
  // Order matters, as FFmpeg applies options to the next file named: the first -pix_fmt describes
  // the raw input, the second the encoded output. A fragment starts at each key frame, and -g 50
  // at 25 frames a second puts those at most 2 seconds apart. The output path is normalised,
  // dropping "x/..", and gets a file: prefix so that it is read as a file name.
  const std::vector<std::string> expected = {"-f",
                                             "rawvideo",
                                             "-pix_fmt",
                                             "rgb24",
                                             "-s",
                                             "1280x720",
                                             "-r",
                                             "25",
                                             "-i",
                                             "pipe:3",
                                             "-c:v",
                                             "libx264",
                                             "-pix_fmt",
                                             "yuv420p",
                                             "-colorspace",
                                             "smpte170m",
                                             "-color_range",
                                             "tv",
                                             "-preset",
                                             "ultrafast",
                                             "-g",
                                             "50",
                                             "-movflags",
                                             "+frag_keyframe+empty_moov+default_base_moof",
                                             "-flush_packets",
                                             "1",
                                             "-y",
                                             "file:/rec/-webcam_1.mp4"};
  EXPECT_EQ(webcam_arguments({1280, 720, 25, "pipe:3", "/rec/x/../-webcam_1.mp4"}), expected);
}

TEST(WebcamFfmpegCommandTest, RelativeOutputBecomesAbsolute) {
  // A bare "-y.mp4" would look like an option to FFmpeg; it is resolved against the current
  // directory and prefixed.
  const auto args = webcam_arguments({640, 480, 30, "pipe:3", "-y.mp4"});
  EXPECT_EQ(args.back(), "file:" + (std::filesystem::current_path() / "-y.mp4").string());
}

// With a plain file, FFmpeg's tee writes the fragmented MP4 as before and the plain one from the
// same packets, with the same input and encoder; a name with the tee's own characters stays one
// output.
TEST(WebcamFfmpegCommandTest, ThePlainFileIsWrittenBesideTheFragmentedOne) {
  // In the tee form the muxer options move into brackets before each output.
  const std::string fragmented =
      "[f=mp4:movflags=+frag_keyframe+empty_moov+default_base_moof:flush_packets=1]";
  // With onfail=ignore a failure of the plain output does not end the fragmented one.
  const std::string plain = "[f=mp4:onfail=ignore]";
  // An unescaped | separates the two outputs, so the same character in a folder name needs a
  // backslash, as do spaces, brackets, colons, quotes and backslashes. Even the colon of the file:
  // prefix is escaped.
  const struct {
    const char* name;
    fs::path folder;
    std::string outputs;
  } cases[] = {
      {"plain name", "/rec/x/..",
       fragmented + "file\\:/rec/webcam_1.mp4|" + plain + "file\\:/rec/webcam_1.mp4.plain.part"},
      {"odd name", "/a|b [c]:d 'e' \\f",
       fragmented + "file\\:/a\\|b\\ \\[c\\]\\:d\\ \\'e\\'\\ \\\\f/webcam_1.mp4|" + plain +
           "file\\:/a\\|b\\ \\[c\\]\\:d\\ \\'e\\'\\ \\\\f/webcam_1.mp4.plain.part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WebcamArgs alone{1280, 720, 25, "pipe:3", c.folder / "webcam_1.mp4"};
    auto both = alone;
    both.plain = c.folder / "webcam_1.mp4.plain.part";
    auto head = webcam_arguments(alone);
    // Cuts six arguments: two options with their values, -y and the output. What is left, the
    // input and encoder settings, must be identical in both forms.
    head.resize(head.size() - 6);  // "-movflags" ... "-y" and the file
    auto expected = head;
    // The tee does not select streams by itself, hence the -map. It also does not tell the encoder
    // that MP4 wants its codec headers stored globally, hence the flag.
    expected.insert(expected.end(),
                    {"-map", "0:v", "-flags:v", "+global_header", "-f", "tee", "-y", c.outputs});
    EXPECT_EQ(webcam_arguments(both), expected);
  }
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Through the tee the fragmented MP4 is the same to the byte as FFmpeg wrote it alone, and the
// plain one the same as the copy the stop made of it before, so that nothing reading either
// sees a change. Three key frames' worth of frames, each of its own colours.
TEST(WebcamFfmpegCommandTest, TheTeesFilesAreTheFragmentedFileAndItsCopy) {
  testing::TempFolder dir;
  // With a key frame every 50 frames, 120 frames have them at 0, 50 and 100, so the file holds
  // several fragments.
  constexpr std::uint32_t kWidth = 64, kHeight = 48, kFps = 25, kFrames = 120;
  const auto frames = dir.path() / "frames.rgb";
  {
    // The enclosing block closes the stream, so the frames are fully written before FFmpeg reads
    // them.
    std::ofstream out(frames, std::ios::binary);
    std::string frame(std::size_t{kWidth} * kHeight * 3, '\0');
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      // Values wrap at 256. As 13 is odd, f * 13 does not repeat within 256 frames, so all 120
      // frames differ.
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 + f * 13);
      out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
  }
  const auto encode = [&](const WebcamArgs& args) {
    auto command = *lumaquill::testing::ffmpeg_on_path();
    command.arg("-v").arg("error");
    for (auto& a : webcam_arguments(args)) command.arg(std::move(a));
    const auto done = platform::process::run_to_end(std::move(command), std::chrono::seconds(60));
    // A failed ASSERT leaves this lambda only, not the test; the checks on the output files below
    // then catch it.
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(done->status.code, 0);
  };
  // FFmpeg does not create missing folders for its output.
  fs::create_directory(dir.path() / "alone");
  fs::create_directory(dir.path() / "tee");
  const auto alone = dir.path() / "alone" / "webcam.mp4";
  const auto teed = dir.path() / "tee" / "webcam.mp4";
  const auto input = platform::ffmpeg_file_argument(frames);
  encode({kWidth, kHeight, kFps, input, alone});
  encode({kWidth, kHeight, kFps, input, teed, plain_part_path(teed)});
  // Must be read now, because make_plain_mp4 below replaces this file with its plain copy.
  const auto fragmented = contents(alone);
  ASSERT_NE(fragmented.find("moof"), std::string::npos);
  // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
  EXPECT_TRUE(contents(teed) == fragmented);
  ASSERT_TRUE(make_plain_mp4(alone, &lumaquill::testing::ffmpeg_on_path));
  const auto plain = contents(plain_part_path(teed));
  EXPECT_EQ(plain.find("moof"), std::string::npos);
  // A missing or empty file would also lack "moof", so the presence of frames is checked
  // separately.
  EXPECT_TRUE(mp4_has_frames(plain_part_path(teed)));
  // By now this path holds the plain copy, not the fragmented recording.
  EXPECT_TRUE(plain == contents(alone));
}

}  // namespace
}  // namespace lumaquill::video::webcam
