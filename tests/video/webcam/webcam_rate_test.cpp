/*
 * Checks, with fixed numbers and neither camera nor clock, how a webcam's frame rate is derived
 * from a count of frames and the seconds they took, and when counting ends.
 */
#include "video/webcam/webcam_rate.h"

#include <gtest/gtest.h>

namespace lumaquill::video::webcam {
namespace {

using namespace std::chrono_literals;

TEST(WebcamRateTest, MeasuredOrFallback) {
  struct Case {
    std::uint32_t frames;
    double seconds;
    std::uint32_t driver;
    std::uint32_t rate;
  };
  // 30 frames over 1.02 s are 29.4 a second and give 29; 30 over 0.25 s are 120 and come down to
  // 60. A single frame gives no measure, so the driver's rate is used.
  const Case cases[] = {
      {30, 1.0, 25, 30},  {30, 1.02, 25, 29}, {30, 1.2, 25, 25},
      {25, 1.0, 0, 25},   {5, 2.0, 30, 3},                      // 2.5 rounds away from zero
      {30, 0.25, 30, 60}, {2, 1.2, 30, 2},    {3, 7.0, 30, 1},  // under 1 raised to 1
      {1, 1.2, 25, 25},   {0, 1.2, 90, 90},                     // the driver's rate is not limited
      {0, 1.2, 1, 30},    {0, 1.2, 0, 30},    {30, 0.05, 15, 15},  // too short to measure
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webcam_rate(c.frames, c.seconds, c.driver), c.rate)
        << c.frames << " frames over " << c.seconds << " s, driver " << c.driver;
  }
}

TEST(WebcamRateTest, MeasuringStopsAtThirtyFramesOrTheTimeLimit) {
  EXPECT_TRUE(measuring(29, 1199999999ns));
  EXPECT_FALSE(measuring(30, 100ms));
  EXPECT_FALSE(measuring(0, 1200ms));
  EXPECT_FALSE(measuring(0, 2s));
}

}  // namespace
}  // namespace lumaquill::video::webcam
