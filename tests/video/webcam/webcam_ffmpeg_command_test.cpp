#include "video/webcam/webcam_ffmpeg_command.h"

#include <gtest/gtest.h>

namespace lumaquill::video::webcam {
namespace {

TEST(WebcamFfmpegCommandTest, Golden) {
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
  const auto args = webcam_arguments({640, 480, 30, "pipe:3", "-y.mp4"});
  EXPECT_EQ(args.back(), "file:" + (std::filesystem::current_path() / "-y.mp4").string());
}

}  // namespace
}  // namespace lumaquill::video::webcam
