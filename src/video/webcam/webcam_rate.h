#pragma once

// The frame rate a camera really delivers, measured over its first frames after the warm-up.

#include <chrono>
#include <cstdint>

namespace lumaquill::video::webcam {

inline constexpr std::uint32_t kWarmUpFrames = 3;
inline constexpr std::uint32_t kMeasuredFrames = 30;
inline constexpr std::chrono::nanoseconds kMeasureLimit = std::chrono::milliseconds(1200);

// Measuring goes on while fewer than 30 frames came and 1.2 s have not passed.
bool measuring(std::uint32_t frames, std::chrono::nanoseconds elapsed);

// `frames` over `seconds`, rounded half away from zero and kept within 1..60, when at least 2
// frames came over more than 0.05 s; else the driver's rate when it is at least 2 (as it is),
// else 30.
std::uint32_t webcam_rate(std::uint32_t frames, double seconds, std::uint32_t driver_fps);

}  // namespace lumaquill::video::webcam
