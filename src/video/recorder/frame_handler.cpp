/*
 * Thins the captured frames by grab time, cuts and converts each accepted one into a pooled
 * buffer, and hands it over as the latest picture.
 */
#include "video/recorder/frame_handler.h"

namespace lumaquill::video::recorder {

FrameHandler::FrameHandler(platform::Clock& clock, std::chrono::microseconds min_interval,
                           std::optional<PixelRect> crop, FrameSizeSignal& size,
                           LatestFrame& latest)
    : clock_(clock), min_interval_(min_interval), crop_(crop), size_(size), latest_(latest) {}

bool FrameHandler::on_frame(const platform::SourceFrame& frame) {
  ++given_;
  if (frame.height == 0 || frame.width == 0) return false;
  const auto grabbed = frame.captured_at.value_or(clock_.now());
  // At a 33,333 µs interval, a frame 16,000 µs after the last accepted one is refused. Refusals
  // leave last_accepted_ alone, so they cannot push later frames back.
  if (last_accepted_ && grabbed - *last_accepted_ < min_interval_ / 2) {
    ++refused_;
    return false;
  }
  last_accepted_ = grabbed;

  const OutputRect rect = output_rect(frame.width, frame.height, crop_);
  // The buffer and the conversion use the size publish() returns, not the rectangle's own.
  const FrameSize size = size_.publish({rect.rect.width, rect.rect.height});
  const FrameBytes bytes{.bytes = frame.bytes,
                         .row_pitch = frame.row_pitch,
                         .width = frame.width,
                         .height = frame.height};
  auto buffer = pool_.take(static_cast<std::size_t>(size.bytes()));
  blit_frame(bytes, rect, size.width, size.height, *buffer);
  latest_.put(size, std::move(buffer), grabbed);
  return true;
}

}  // namespace lumaquill::video::recorder
