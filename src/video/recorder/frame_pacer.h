#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "base/console.h"
#include "platform/clock/clock.h"
#include "platform/encoder/recording_settings.h"
#include "video/recorder/frame_plumbing.h"
#include "video/recorder/frame_queue.h"
#include "video/recorder/recording_clock.h"

namespace lumaquill::video::recorder {

// When tick k of a run of ticks falls, counted from the run's anchor: exact in nanoseconds,
// so a recording's frames add up to its length at any rate.
constexpr Nanos tick_offset(std::uint64_t k, std::uint64_t fps) {
  return Nanos(static_cast<std::int64_t>(k * 1'000'000'000ull / fps));
}

// How many bytes of frames may wait for the encoder: about half a second, two frames at least.
std::size_t frame_queue_capacity(FrameSize size, std::uint64_t fps);

// Counts of one recording's ticks.
struct PacerCounts {
  std::atomic<std::uint64_t> sent{0};
  std::atomic<std::uint64_t> dropped{0};
};

// Everything the pacing thread works on; each member outlives the run.
struct PacerInput {
  platform::Clock& clock;
  std::stop_token stop;
  const std::atomic<bool>& paused;
  // Raised by each resume after it has closed the pause on the recording clock.
  const std::atomic<std::uint64_t>& resumes;
  SharedRecordingClock& recording_clock;
  FrameSizeSignal& size;
  LatestFrame& latest;
  FrameQueue& queue;
  const platform::RecordingSettings& settings;
  Console& console;
  PacerCounts& counts;
  // Called once, as recording time starts (tracking is armed here).
  std::function<void()> on_start;
};

// The pacing thread's body: once the size is known and the warm-up is over, starts the
// recording clock and sends one frame per tick, tick k when the recording time reaches k / fps
// seconds. Nothing is sent while paused; a tick that finds the queue full is sent late, once
// there is room (also after the stop), or beyond three seconds' backlog dropped and counted,
// the last queued picture repeated in its place, so that the video keeps its length.
// Closes the queue when it ends.
void run_pacer(PacerInput& in);

}  // namespace lumaquill::video::recorder
