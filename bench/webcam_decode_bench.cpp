// The webcam track's per-frame cost: 1280x720 MJPEG frames of the synthetic camera decoded and
// converted to RGB24 by frame_to_rgb24, beside `ffmpeg -f mjpeg -i frames.mjpeg -f rawvideo
// -pix_fmt rgb24 -` of the same frames in the same run.
//
//   lumaquill_webcam_decode_bench [FRAMES]   (default 120)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/camera/synthetic_camera.h"
#include "platform/process/child_process.h"

namespace camera = lumaquill::platform::camera;
namespace process = lumaquill::platform::process;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 120;
  auto opened =
      camera::make_synthetic_cameras({.modes = {{1280, 720, 240, camera::PixelFormat::Mjpeg}}})
          ->open(0, camera::FormatRequest::NoPreference);
  if (!opened || !(*opened)->start()) return 1;
  std::vector<camera::CameraFrame> frames;
  for (int i = 0; i < count; ++i) {
    auto frame = (*opened)->take(std::chrono::seconds(2));
    if (!frame) return 1;
    frames.push_back(std::move(*frame));
  }
  const auto file = std::filesystem::temp_directory_path() / "lq-webcam-bench.mjpeg";
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& f : frames)
      out.write(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
  }

  // Best of three passes, as the machine may be busy.
  double ours = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto begin = Clock::now();
    for (const auto& f : frames) {
      if (!camera::frame_to_rgb24(f)) return 1;
    }
    ours = std::min(ours, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  const auto ffmpeg = process::find_on_path("ffmpeg");
  if (!ffmpeg) return 1;
  double theirs = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    process::Command c{.program = *ffmpeg};
    for (const char* a : {"-v", "error", "-nostdin", "-f", "mjpeg", "-i"}) c.arg(a);
    c.arg(file.string());
    for (const char* a : {"-f", "rawvideo", "-pix_fmt", "rgb24", "-y", "/dev/null"}) c.arg(a);
    const auto begin = Clock::now();
    auto done = process::run_to_end(std::move(c));
    if (!done || done->status.code != 0) return 1;
    theirs =
        std::min(theirs, std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::filesystem::remove(file);
  std::printf("frames %d, 1280x720 MJPEG to RGB24\n", count);
  std::printf("frame_to_rgb24  %.2f ms per frame\n", ours / count);
  std::printf("ffmpeg          %.2f ms per frame (process start included)\n", theirs / count);
  std::printf("ratio           %.2fx\n", ours / theirs);
  return 0;
}
