/*
 * Puts every request of kFormatLadder to a set of mode lists and checks which mode choose_mode()
 * picks, or that it fails with a message. Each case gives one answer per request, so the same list
 * shows how the requests differ.
 */
#include "platform/camera/camera_mode.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumaquill::platform::camera {
namespace {

using enum PixelFormat;
using Modes = std::vector<CameraMode>;

struct LadderCase {
  const char* name;
  Modes modes;
  // What each request picks, none where it fails.
  std::optional<CameraMode> mjpeg_720p, highest, first;
};

TEST(CameraModeTest, EachRequestOfTheLadder) {
  // Ties go opposite ways: rates 35 and 25 are both 5 away from 30 and the first listed wins,
  // while among equal sizes at the highest rate the last listed wins. GRAY is never picked, but
  // its rate still counts: with GRAY at 60 and YUYV at 30, the second request fails rather than
  // settle for 30.
  const std::vector<LadderCase> cases = {
      {"mjpeg 720p at 25 and 60 picks 25, the nearer to 30",
       {{640, 480, 30, Mjpeg},
        {1280, 720, 25, Mjpeg},
        {1280, 720, 60, Mjpeg},
        {1280, 720, 10, Yuyv}},
       CameraMode{1280, 720, 25, Mjpeg},
       CameraMode{1280, 720, 60, Mjpeg},
       CameraMode{640, 480, 30, Mjpeg}},
      {"mjpeg only at other sizes fails the first request",
       {{640, 480, 30, Mjpeg}, {1920, 1080, 15, Mjpeg}},
       std::nullopt,
       CameraMode{640, 480, 30, Mjpeg},
       CameraMode{640, 480, 30, Mjpeg}},
      {"equally near rates: the first listed",
       {{1280, 720, 35, Mjpeg}, {1280, 720, 25, Mjpeg}},
       CameraMode{1280, 720, 35, Mjpeg},
       CameraMode{1280, 720, 35, Mjpeg},
       CameraMode{1280, 720, 35, Mjpeg}},
      {"highest rate: largest by width then height, the last of equal sizes",
       {{640, 480, 30, Yuyv}, {800, 600, 30, Nv12}, {800, 480, 30, Yuyv}, {800, 600, 30, RawBgr}},
       std::nullopt,
       CameraMode{800, 600, 30, RawBgr},
       CameraMode{640, 480, 30, Yuyv}},
      {"the highest rate only in GRAY fails the second request",
       {{640, 480, 60, Gray}, {640, 480, 30, Yuyv}},
       std::nullopt,
       std::nullopt,
       CameraMode{640, 480, 30, Yuyv}},
      {"GRAY only fails every request",
       {{640, 480, 30, Gray}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"no modes fails every request", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Matched to the ladder by position, so the order must be that of kFormatLadder, which may
    // have no more than these three entries.
    const std::optional<CameraMode> expected[] = {c.mjpeg_720p, c.highest, c.first};
    for (std::size_t i = 0; i < kFormatLadder.size(); ++i) {
      SCOPED_TRACE(i);
      const auto got = choose_mode(kFormatLadder[i], c.modes);
      if (expected[i]) {
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, *expected[i]);
      } else {
        ASSERT_FALSE(got.has_value());
        EXPECT_FALSE(got.error().empty());
      }
    }
  }
}

}  // namespace
}  // namespace lumaquill::platform::camera
