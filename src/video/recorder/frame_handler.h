#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/frames/frame_source.h"
#include "video/recorder/frame_blit.h"
#include "video/recorder/frame_plumbing.h"

namespace lumaquill::video::recorder {

// Takes the capture's frames, one per frame interval, and keeps the newest ones, cut to the
// output rectangle and stamped with their grab time, for the pacing thread. Frames are judged by
// when they were grabbed, not when they arrived, and only one grabbed less than half an interval
// after the last one taken is refused: a grab a few milliseconds early or late is still the
// picture of its own tick. One per capture, called one frame at a time on the capture thread.
class FrameHandler {
 public:
  FrameHandler(platform::Clock& clock, std::chrono::microseconds min_interval,
               std::optional<PixelRect> crop, FrameSizeSignal& size, LatestFrame& latest);

  // False when the frame was dropped (too soon after the last one, or empty).
  bool on_frame(const platform::SourceFrame& frame);

  // Frames given and refused as too soon, for the capture's closing line.
  std::uint64_t given() const { return given_; }
  std::uint64_t refused() const { return refused_; }

 private:
  platform::Clock& clock_;
  std::chrono::microseconds min_interval_;
  std::optional<PixelRect> crop_;
  FrameSizeSignal& size_;
  LatestFrame& latest_;
  FramePool pool_;
  std::optional<platform::Clock::Instant> last_accepted_;
  std::uint64_t given_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace lumaquill::video::recorder
