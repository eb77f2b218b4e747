#pragma once

#include <chrono>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/frames/frame_source.h"
#include "video/recorder/frame_blit.h"
#include "video/recorder/frame_plumbing.h"

namespace lumaquill::video::recorder {

// Takes the capture's frames at no more than the recording's rate and keeps the newest one,
// cut to the output rectangle, for the pacing thread. One per capture, called one frame at a
// time on the capture thread.
class FrameHandler {
 public:
  FrameHandler(platform::Clock& clock, std::chrono::microseconds min_interval,
               std::optional<PixelRect> crop, FrameSizeSignal& size, LatestFrame& latest);

  // False when the frame was dropped (too soon after the last one, or empty).
  bool on_frame(const platform::SourceFrame& frame);

 private:
  platform::Clock& clock_;
  std::chrono::microseconds min_interval_;
  std::optional<PixelRect> crop_;
  FrameSizeSignal& size_;
  LatestFrame& latest_;
  FramePool pool_;
  platform::Clock::Instant last_accepted_;
};

}  // namespace lumaquill::video::recorder
