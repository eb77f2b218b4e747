#include "video/recorder/frame_pacer.h"

#include <spdlog/fmt/fmt.h>
#include <algorithm>

#include "base/logging.h"
#include "video/recorder/frame_blit.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;

constexpr auto kPausePoll = 10ms;
constexpr auto kDropReportEvery = 1s;
// How long the ticks still owed at the stop may take to go.
constexpr auto kFlushTime = 3s;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// The picture grabbed for the tick; none when there is none of the recording's size.
SharedFrame take_for_tick(LatestFrame& latest, FrameSize size, Instant before) {
  auto frame = latest.pick(size, before);
  if (frame && frame->size() == size.bytes()) return frame;
  return nullptr;
}

// Logs drops while they happen, at most once a second.
class DropReport {
 public:
  void dropped(PacerCounts& counts, Instant now) {
    const auto total = counts.dropped.fetch_add(1) + 1;
    if (total == 1) {
      log()->warn("[capture] the encoder is behind the frame rate: frames are being dropped");
      last_ = now;
      return;
    }
    if (now - last_ < kDropReportEvery) return;
    last_ = now;
    log()->warn("[capture] the encoder is behind the frame rate: {} frames dropped so far", total);
  }

 private:
  Instant last_{};
};

}  // namespace

std::size_t frame_queue_capacity(FrameSize size, std::uint64_t fps) {
  const std::uint64_t half_second = (fps + 1) / 2;
  const std::uint64_t in_budget = kFrameQueueBudget / std::max<std::uint64_t>(1, size.bytes());
  const std::uint64_t frames = std::max<std::uint64_t>(2, std::min(half_second, in_budget));
  return static_cast<std::size_t>(size.bytes() * frames);
}

void run_pacer(PacerInput& in) {
  const auto size = in.size.wait(in.stop);
  if (!size) {
    in.console.out("Pacing thread stopped before dimensions\n");
    in.queue.close();
    return;
  }
  const std::uint64_t fps = in.settings.fps;
  in.console.out(
      fmt::format("Pacing thread started for {}x{} @ {} FPS\n", size->width, size->height, fps));
  in.queue.set_capacity(frame_queue_capacity(*size, fps));

  while (in.paused.load()) {
    if (in.stop.stop_requested()) {
      in.queue.close();
      return;
    }
    in.clock.sleep_for(kPausePoll);
  }
  std::uint64_t resumes = in.resumes.load();
  if (in.on_start) in.on_start();
  Instant anchor = in.recording_clock.with([&](RecordingClock& c) {
    c.start(in.clock.now());
    return *c.resumed_at;
  });
  if (in.schedule) in.schedule->set_anchor(anchor);
  const Nanos interval = tick_offset(1, fps);

  // Made only when a tick finds no picture (a black 4K frame is 12 MB of memory).
  SharedFrame black;
  const auto black_frame = [&] {
    if (!black) {
      auto frame = std::make_shared<FrameBuffer>();
      paint_black(size->layout(), *frame);
      black = std::move(frame);
    }
    return black;
  };
  DropReport report;
  // Ticks the queue had no room for, made up with the newest picture once it has: the video
  // keeps the length of the recording time, and so stays in step with its sound, through a
  // hold-up such as the encoder starting on a busy machine. Beyond three seconds' worth (an
  // encoder that cannot keep up at all) a tick is dropped: it repeats the last queued picture
  // and is counted. Neither costs memory.
  std::uint64_t owed = 0;
  const std::uint64_t owed_limit = 3 * fps;
  SharedFrame last_frame;
  std::uint64_t k = 0;
  while (!in.stop.stop_requested() && !in.queue.abandoned()) {
    if (in.paused.load()) {
      in.clock.sleep_for(kPausePoll);
      continue;
    }
    if (const auto seen = in.resumes.load(); seen != resumes) {
      // Tick k stays due at k frames of recording time: the schedule goes on from where the
      // pause left it, whenever this thread noticed the resume, so no pause shifts the video
      // against the sound (which follows the same clock).
      resumes = seen;
      anchor = in.recording_clock.with([&](RecordingClock& c) {
        if (!c.resumed_at) return anchor;
        return *c.resumed_at - c.active(*c.resumed_at).value_or(Nanos{0});
      });
      if (in.schedule) in.schedule->set_anchor(anchor);
    }
    const Instant tick = anchor + tick_offset(k, fps);
    if (in.clock.now() < tick) {
      in.clock.sleep_until(tick);
      continue;  // the pause and the stop are looked at again before the tick is taken
    }
    // The tick's moment has come, so it is part of the recording even if a pause or the stop
    // follows; its grab starts now and may take up to an interval.
    const Instant due = tick + interval;
    if (in.clock.now() < due) in.clock.sleep_until(due);
    const Instant now = in.clock.now();
    ++k;
    // Half an interval either side of the tick is its own: a grab a little late or early is
    // still its picture, and the next tick's grab is not.
    auto frame = take_for_tick(in.latest, *size, tick + interval / 2);
    if (!frame) frame = black_frame();
    if (frame == last_frame) in.counts.repeated.fetch_add(1);
    last_frame = frame;
    if (in.queue.push(frame)) {
      in.counts.sent.fetch_add(1);
      while (owed > 0 && in.queue.push(frame)) {
        --owed;
        in.counts.sent.fetch_add(1);
      }
    } else if (owed < owed_limit) {
      ++owed;
    } else {
      // Too late to go as itself: the file shows the last picture once more, as a grab that
      // misses its time does, so that what follows stays in step with the sound.
      (void)in.queue.repeat_last();
      report.dropped(in.counts, now);
    }
  }
  // The ticks still owed at the stop belong to the recording: they go as there is room, for a
  // few seconds at most, so that a stop never waits long on an encoder that is behind.
  const auto flush_until = in.clock.now() + kFlushTime;
  while (owed > 0 && !in.queue.abandoned() && in.clock.now() < flush_until) {
    if (in.queue.push(last_frame)) {
      --owed;
      in.counts.sent.fetch_add(1);
    } else {
      in.clock.sleep_for(kPausePoll);
    }
  }
  if (owed > 0) (void)in.queue.repeat_last(owed);
  in.counts.dropped.fetch_add(owed);
  in.queue.close();
  log()->info(
      "[capture] {} frames paced, {} of them the picture of the tick before, {} dropped; at most "
      "{} waited for the encoder",
      in.counts.sent.load() + in.counts.dropped.load(), in.counts.repeated.load(),
      in.counts.dropped.load(), in.queue.peak_bytes() / std::max<std::uint64_t>(1, size->bytes()));
  in.console.out("Pacing thread finished\n");
}

}  // namespace lumaquill::video::recorder
