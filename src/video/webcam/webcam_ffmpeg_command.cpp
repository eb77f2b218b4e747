#include "video/webcam/webcam_ffmpeg_command.h"

#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::video::webcam {
namespace {

constexpr const char* kFragmented = "+frag_keyframe+empty_moov+default_base_moof";

}  // namespace

// FFmpeg converts the camera's RGB with BT.601's matrix in limited range, which the file says:
// untagged, a player takes a picture of 720 lines or more for BT.709 and draws its colours off.
std::vector<std::string> webcam_arguments(const WebcamArgs& a) {
  std::vector<std::string> out = {
      "-f",           "rawvideo",
      "-pix_fmt",     "rgb24",
      "-s",           std::to_string(a.width) + "x" + std::to_string(a.height),
      "-r",           std::to_string(a.fps),
      "-i",           a.input,
      "-c:v",         "libx264",
      "-pix_fmt",     "yuv420p",
      "-colorspace",  "smpte170m",
      "-color_range", "tv",
      "-preset",      "ultrafast",
      "-g",           std::to_string(a.fps * 2)};
  if (a.plain.empty()) {
    out.insert(out.end(), {"-movflags", kFragmented, "-flush_packets", "1", "-y",
                           platform::ffmpeg_file_argument(a.mp4)});
    return out;
  }
  // The tee picks no stream of itself, and its outputs take the stream's header from the
  // encoder, as an MP4 alone asks of it.
  out.insert(out.end(), {"-map", "0:v", "-flags:v", "+global_header", "-f", "tee", "-y",
                         platform::ffmpeg_tee_output(
                             std::string("f=mp4:movflags=") + kFragmented + ":flush_packets=1",
                             platform::ffmpeg_file_argument(a.mp4)) +
                             "|" +
                             platform::ffmpeg_tee_output("f=mp4:onfail=ignore",
                                                         platform::ffmpeg_file_argument(a.plain))});
  return out;
}

}  // namespace lumaquill::video::webcam
