#include "video/recorder/frame_pacer.h"

#include <spdlog/fmt/fmt.h>
#include <algorithm>

#include "base/logging.h"
#include "video/recorder/frame_blit.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;

constexpr auto kPausePoll = 10ms;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// The picture grabbed for the tick; none when there is none of the recording's size.
SharedFrame take_for_tick(LatestFrame& latest, FrameSize size, Instant before) {
  auto frame = latest.pick(size, before);
  if (frame && frame->size() == size.bytes()) return frame;
  return nullptr;
}

// Says once that frames are being dropped; the stop's line gives the numbers.
class DropReport {
 public:
  void dropped(PacerCounts& counts, std::uint64_t tick, std::uint64_t fps) {
    if (counts.dropped.fetch_add(1) > 0) return;
    log()->warn(
        "[capture] the encoder is behind the frame rate: from {:.3f} s on, frames it has no room "
        "for are left to the frame before them",
        static_cast<double>(tick) / static_cast<double>(fps));
  }
};

}  // namespace

std::size_t frame_queue_capacity(FrameSize size, std::uint64_t fps) {
  const std::uint64_t two_seconds = 2 * fps;
  const std::uint64_t in_budget = kFrameQueueBudget / std::max<std::uint64_t>(1, size.bytes());
  const std::uint64_t frames = std::max<std::uint64_t>(2, std::min(two_seconds, in_budget));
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
  // The last picture queued: a tick whose picture is the same (a screen that did not change, or
  // a grab that missed its tick) is left to it by time and costs nothing. So is a tick the queue
  // has no room for: the encoder gets fewer frames, each at its own time, and never a backlog.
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
    const std::uint64_t index = k++;
    // Half an interval either side of the tick is its own: a grab a little late or early is
    // still its picture, and the next tick's grab is not.
    auto frame = take_for_tick(in.latest, *size, tick + interval / 2);
    if (!frame) frame = black_frame();
    if (frame == last_frame) {
      in.counts.repeated.fetch_add(1);
      in.counts.sent.fetch_add(1);
    } else if (in.queue.push(frame, index)) {
      last_frame = std::move(frame);
      in.counts.sent.fetch_add(1);
    } else {
      report.dropped(in.counts, index, fps);
    }
  }
  // Ticks whose moment came before the stop but that this thread had not reached (held up on a
  // busy machine) are the recording's too: the video lasts until the stop, as the sound does.
  if (!in.queue.abandoned()) {
    const auto recorded = in.recording_clock.with(
        [&](RecordingClock& c) { return c.active(c.stopped_at.value_or(in.clock.now())); });
    for (; recorded && tick_offset(k, fps) < *recorded; ++k) in.counts.dropped.fetch_add(1);
  }
  // What the encoder has not taken shortly after the stop is dropped, so that the stop never
  // waits on an encoder that is behind; the video still lasts to the last tick.
  const auto drain_until = in.clock.now() + kStopDrain;
  while (in.queue.queued_frames() > 0 && !in.queue.abandoned() && in.clock.now() < drain_until) {
    in.clock.sleep_for(kPausePoll);
  }
  const auto left = in.queue.drop_queued();
  in.counts.sent.fetch_sub(left);
  in.counts.dropped.fetch_add(left);
  in.counts.dropped_at_stop.store(left);
  in.queue.close(k);
  log()->info(
      "[capture] {} frames paced, {} of them the picture of the tick before, {} dropped ({} at "
      "the stop); at most {} waited for the encoder",
      k, in.counts.repeated.load(), in.counts.dropped.load(), left,
      in.queue.peak_bytes() / std::max<std::uint64_t>(1, size->bytes()));
  in.console.out("Pacing thread finished\n");
}

}  // namespace lumaquill::video::recorder
