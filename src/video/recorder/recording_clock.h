#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "platform/clock/clock.h"

namespace lumaquill::video::recorder {

using Instant = platform::Clock::Instant;
using Nanos = std::chrono::nanoseconds;

// The recording's time: when it started, the pause open now, the last start or resume, the
// sum of all closed pauses, and when it was stopped.
struct RecordingClock {
  std::optional<Instant> started_at;
  std::optional<Instant> paused_at;
  std::optional<Instant> resumed_at;
  Nanos paused_total{0};
  std::optional<Instant> stopped_at;

  bool started() const { return started_at.has_value(); }
  // Recording time zero: nothing paused so far.
  void start(Instant now);
  // Opens a pause unless the clock has not started or a pause is already open.
  void open_pause(Instant now);
  // Closes the open pause, if any, adding its span; true when one was closed.
  bool close_pause(Instant now);
  // Recording time ends here, however long its workers take to finish: the picture and every
  // sound last until this moment and no longer. Nothing before the start.
  void stop(Instant now);
  // Active (unpaused) time at `now`; none before the start. It stands still while paused and
  // from the stop on.
  std::optional<Nanos> active(Instant now) const;
};

// The clock behind its mutex, held only for one read or update.
class SharedRecordingClock {
 public:
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(clock_);
  }
  RecordingClock snapshot() {
    return with([](RecordingClock& c) { return c; });
  }

 private:
  std::mutex mutex_;
  RecordingClock clock_;
};

}  // namespace lumaquill::video::recorder
