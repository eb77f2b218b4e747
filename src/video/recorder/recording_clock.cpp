/*
 * Derives active time from stored instants: the span since the start, cut at an open pause or the
 * stop, less the closed pauses.
 */
#include "video/recorder/recording_clock.h"

#include <algorithm>

namespace lumaquill::video::recorder {

void RecordingClock::start(Instant now) {
  started_at = now;
  paused_at.reset();
  resumed_at = now;
  paused_total = Nanos{0};
}

void RecordingClock::open_pause(Instant now) {
  if (started_at && !paused_at) paused_at = now;
}

bool RecordingClock::close_pause(Instant now) {
  if (!paused_at) return false;
  // A `now` earlier than the pause adds nothing.
  paused_total += std::max(Nanos{0}, std::chrono::duration_cast<Nanos>(now - *paused_at));
  paused_at.reset();
  resumed_at = now;
  return true;
}

void RecordingClock::stop(Instant now) {
  if (started_at && !stopped_at) stopped_at = now;
}

std::optional<Nanos> RecordingClock::active(Instant now) const {
  if (!started_at) return std::nullopt;
  // Started at 0 s, with 2 s of closed pauses and one open since 10 s, a call at 15 s gives 8 s.
  Instant until = paused_at ? std::min(now, *paused_at) : now;
  if (stopped_at) until = std::min(until, *stopped_at);
  return std::max(Nanos{0}, std::chrono::duration_cast<Nanos>(until - *started_at) - paused_total);
}

}  // namespace lumaquill::video::recorder
