/*
 * Follows the synthetic camera from its spec text through listing and opening to the frames it
 * hands out. Each camera is opened with a format request, started, and then read with take(). The
 * frames have their own number drawn into the picture, so converting one with frame_to_rgb24() and
 * reading it with counter_of() checks the drawing, the format and the order of frames together.
 */
#include "platform/camera/synthetic_camera.h"

#include <gtest/gtest.h>

#include "platform/camera/frame_counter.h"

namespace lumaquill::platform::camera {
namespace {

using namespace std::chrono_literals;
using enum PixelFormat;

TEST(SyntheticCameraTest, Options) {
  const auto defaults = parse_synthetic_camera("synthetic");
  ASSERT_TRUE(defaults.has_value());
  // Without options there are four modes. Two of them are MJPEG 720p, at 25 and at 60, so that the
  // request for 30 has a choice to make.
  EXPECT_EQ(defaults->modes, (std::vector<CameraMode>{{640, 480, 30, Mjpeg},
                                                      {1280, 720, 25, Mjpeg},
                                                      {1280, 720, 60, Mjpeg},
                                                      {1280, 720, 10, Yuyv}}));
  // Colons part the options and commas the modes, each written as format, size and rate.
  const auto given =
      parse_synthetic_camera("synthetic:modes=NV12-320x240@15,GRAY-64x48@5:stall-after=4");
  ASSERT_TRUE(given.has_value()) << given.error();
  EXPECT_EQ(given->modes, (std::vector<CameraMode>{{320, 240, 15, Nv12}, {64, 48, 5, Gray}}));
  EXPECT_EQ(given->stall_after, 4u);
  EXPECT_EQ(parse_synthetic_camera("synthetic:wrong-size-after=2")->wrong_size_after, 2u);
  // Refused in turn: another kind of camera, an unknown format name, a missing rate, a rate of 0,
  // a missing height, a count that is no number, and an unknown option.
  for (const char* bad :
       {"v4l2", "synthetic:modes=MJPG-640x480@30", "synthetic:modes=MJPEG-640x480",
        "synthetic:modes=MJPEG-640x480@0", "synthetic:modes=MJPEG-640@30",
        "synthetic:stall-after=x", "synthetic:speed=2"}) {
    EXPECT_FALSE(parse_synthetic_camera(bad).has_value()) << bad;
  }
}

TEST(SyntheticCameraTest, OneCameraOpenedByItsLadder) {
  // Empty options mean the same default modes as the bare text: 25 is 5 away from the wanted 30
  // and 60 is 30 away, so the open below gets 25.
  const auto cameras = make_synthetic_cameras({});
  const auto list = cameras->list();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<CameraInfo>{{"Synthetic Camera", 0}}));
  EXPECT_FALSE(cameras->open(5, FormatRequest::NoPreference).has_value());
  auto camera = cameras->open(0, FormatRequest::Mjpeg720p30);
  ASSERT_TRUE(camera.has_value()) << camera.error();
  EXPECT_EQ((*camera)->mode(), (CameraMode{1280, 720, 25, Mjpeg}));
  // GRAY can be listed as a mode, but no request accepts it, so a camera with nothing else cannot
  // be opened.
  const auto gray_only = make_synthetic_cameras({.modes = {{64, 48, 5, Gray}}});
  EXPECT_FALSE(gray_only->open(0, FormatRequest::NoPreference).has_value());
}

// Each accepted format's frames convert back to their size with their numbers readable, in order
// (at a rate slow enough that no frame is missed).
TEST(SyntheticCameraTest, FramesCarryTheirNumbersInEveryFormat) {
  // GRAY is left out because a camera with only that format does not open.
  for (const auto format : {Mjpeg, Yuyv, Nv12, RawRgb, RawBgr}) {
    SCOPED_TRACE(pixel_format_name(format));
    auto camera = make_synthetic_cameras({.modes = {{320, 240, 30, format}}})
                      ->open(0, FormatRequest::NoPreference);
    ASSERT_TRUE(camera.has_value());
    ASSERT_TRUE((*camera)->start().has_value());
    for (std::uint16_t n = 0; n < 3; ++n) {
      auto frame = (*camera)->take(2s);
      ASSERT_TRUE(frame.has_value()) << frame.error();
      ASSERT_EQ(frame->width, 320u);
      ASSERT_EQ(frame->format, format);
      const auto rgb = frame_to_rgb24(*frame);
      ASSERT_TRUE(rgb.has_value()) << rgb.error();
      // Checked first, because counter_of() reads through a bare pointer and trusts the width it
      // is given.
      ASSERT_EQ(rgb->size(), 320u * 240 * 3);
      // An unreadable square makes the result empty, which never equals `n`, so a blurred number
      // fails just as a wrong one does.
      EXPECT_EQ(counter_of(rgb->data(), 320), n);
    }
  }
}

TEST(SyntheticCameraTest, StallsAndWrongSizes) {
  // At 240 frames a second one is due about every 4.2 ms, so the 10 ms take below would meet a
  // frame if the camera had not stalled after its second.
  auto stalling = make_synthetic_cameras({.modes = {{64, 48, 240, RawRgb}}, .stall_after = 2})
                      ->open(0, FormatRequest::NoPreference);
  ASSERT_TRUE(stalling.has_value());
  ASSERT_TRUE((*stalling)->start().has_value());
  EXPECT_TRUE((*stalling)->take(2s).has_value());
  EXPECT_TRUE((*stalling)->take(2s).has_value());
  // A take that finds no frame returns at its time limit.
  EXPECT_FALSE((*stalling)->take(10ms).has_value());

  auto shrinking = make_synthetic_cameras({.modes = {{64, 48, 240, RawRgb}}, .wrong_size_after = 1})
                       ->open(0, FormatRequest::NoPreference);
  ASSERT_TRUE(shrinking.has_value());
  ASSERT_TRUE((*shrinking)->start().has_value());
  // The first frame has the size of the mode; from the second on the width is halved.
  EXPECT_EQ((*shrinking)->take(2s)->width, 64u);
  EXPECT_EQ((*shrinking)->take(2s)->width, 32u);
}

}  // namespace
}  // namespace lumaquill::platform::camera
