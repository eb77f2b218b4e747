/*
 * Decides how long a camera is measured and which frame rate follows from the count.
 */
#include "video/webcam/webcam_rate.h"

#include <algorithm>
#include <cmath>

namespace lumaquill::video::webcam {

bool measuring(std::uint32_t frames, std::chrono::nanoseconds elapsed) {
  return frames < kMeasuredFrames && elapsed < kMeasureLimit;
}

std::uint32_t webcam_rate(std::uint32_t frames, double seconds, std::uint32_t driver_fps) {
  if (frames >= 2 && seconds > 0.05) {
    // 30 frames in 1.001 s give 29.97, so 30; 2 frames in 1.2 s give 1.67, so 2.
    const double rate = std::round(frames / seconds);
    return static_cast<std::uint32_t>(std::clamp(rate, 1.0, 60.0));
  }
  return driver_fps >= 2 ? driver_fps : 30;
}

}  // namespace lumaquill::video::webcam
