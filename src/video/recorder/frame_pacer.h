#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

#include "base/console.h"
#include "platform/clock/clock.h"
#include "platform/encoder/recording_settings.h"
#include "platform/frames/frame_schedule.h"
#include "video/recorder/frame_plumbing.h"
#include "video/recorder/frame_queue.h"
#include "video/recorder/recording_clock.h"

namespace lumaquill::video::recorder {

using platform::tick_offset;

// The most the frame queue holds whatever the size: a 1080p30 recording's two seconds of yuv420p
// frames, sixteen at 4K. A large picture gets fewer frames rather than more memory.
inline constexpr std::uint64_t kFrameQueueBudget = 192ull << 20;

// How many bytes of frames may wait for the encoder: two seconds within the budget, two frames at
// least. FFmpeg takes its first frame about a second after the recording starts, even on a quiet
// machine; a shorter queue dropped the recording's first half second.
std::size_t frame_queue_capacity(FrameSize size, std::uint64_t fps);

// How long after the stop the encoder may still take the frames queued before it.
inline constexpr std::chrono::milliseconds kStopDrain{300};

// Counts of one recording's ticks: each is sent (in the file with its own picture, or with the
// one before by time) or dropped.
struct PacerCounts {
  std::atomic<std::uint64_t> sent{0};
  // Ticks with a picture of their own that the encoder had no room for, or had not taken by the
  // stop's drain: the file shows the picture before them there.
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<std::uint64_t> dropped_at_stop{0};
  // Ticks that found no picture newer than the last one sent (a screen that did not change, or
  // a grab that missed its tick).
  std::atomic<std::uint64_t> repeated{0};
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
  // The capture's ticks, anchored here as recording time starts and resumes; none when the
  // source keeps its own time.
  platform::FrameSchedule* schedule = nullptr;
};

// The pacing thread's body: once the size is known and the warm-up is over, starts the
// recording clock and takes one picture per tick: tick k stands for recording time k / fps and
// gets the newest picture grabbed before half an interval past that moment, queued with k one
// interval after it, once that grab is in. Nothing is sent while paused. A tick whose picture is
// the one queued last, or that finds the queue full, is left to the frame before it (the latter
// dropped and counted): the encoder takes fewer frames at the same times. At the stop, what the
// encoder has not taken within `kStopDrain` is dropped too; the queue is closed with the number of
// ticks, so the video lasts as long as the recording.
void run_pacer(PacerInput& in);

}  // namespace lumaquill::video::recorder
