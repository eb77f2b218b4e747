#include "video/webcam/webcam_ffmpeg_command.h"

#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::video::webcam {

std::vector<std::string> webcam_arguments(const WebcamArgs& a) {
  return {"-f",
          "rawvideo",
          "-pix_fmt",
          "rgb24",
          "-s",
          std::to_string(a.width) + "x" + std::to_string(a.height),
          "-r",
          std::to_string(a.fps),
          "-i",
          a.input,
          "-c:v",
          "libx264",
          "-pix_fmt",
          "yuv420p",
          "-preset",
          "ultrafast",
          "-g",
          std::to_string(a.fps * 2),
          "-movflags",
          "+frag_keyframe+empty_moov+default_base_moof",
          "-flush_packets",
          "1",
          "-y",
          platform::ffmpeg_file_argument(a.mp4)};
}

}  // namespace lumaquill::video::webcam
