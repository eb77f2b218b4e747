// The pacing thread's tick jitter: how late each frame reaches the encoder's side of the queue
// against its ideal time (the recording clock's start plus k / fps), over a span of real time.
// Beside it, in the same run, a bare loop of sleep_until on the same schedule: the floor any
// sleeping pacer has on this machine. Prints p50, p99 and the largest lateness of both.
//
//   lumaquill_pacer_jitter_bench [seconds=60] [fps=60]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/console.h"
#include "video/recorder/frame_pacer.h"

namespace {

using namespace lumaquill;
using namespace lumaquill::video::recorder;
using Steady = std::chrono::steady_clock;

class QuietConsole final : public Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
};

struct Figures {
  double p50, p99, max;
};

Figures figures(std::vector<double> late_us) {
  std::sort(late_us.begin(), late_us.end());
  const auto at = [&](double q) {
    return late_us[static_cast<std::size_t>(q * (late_us.size() - 1))];
  };
  return {at(0.5), at(0.99), late_us.back()};
}

Figures pacer(std::chrono::seconds span, std::uint64_t fps) {
  auto clock = platform::make_steady_clock();
  std::stop_source stop;
  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> resumes{0};
  SharedRecordingClock recording_clock;
  FrameSizeSignal size;
  size.publish({1920, 1080});
  LatestFrame latest;
  FrameQueue queue;
  QuietConsole console;
  PacerCounts counts;
  const platform::RecordingSettings settings{.fps = fps};
  PacerInput in{*clock,   stop.get_token(), paused, resumes, recording_clock, size, latest, queue,
                settings, console,          counts, {}};
  std::thread thread([&] { run_pacer(in); });

  std::vector<double> late;
  while (auto frame = queue.next()) {
    const auto now = Steady::now();
    const auto started = *recording_clock.snapshot().started_at;
    late.push_back(
        std::chrono::duration<double, std::micro>(now - (started + tick_offset(frame->tick, fps)))
            .count());
    if (now - started >= span) stop.request_stop();
  }
  thread.join();
  return figures(std::move(late));
}

Figures bare_sleep(std::chrono::seconds span, std::uint64_t fps) {
  std::vector<double> late;
  const auto start = Steady::now();
  for (std::uint64_t k = 0;; ++k) {
    const auto tick = start + tick_offset(k, fps);
    std::this_thread::sleep_until(tick);
    const auto now = Steady::now();
    late.push_back(std::chrono::duration<double, std::micro>(now - tick).count());
    if (now - start >= span) break;
  }
  return figures(std::move(late));
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds span(argc > 1 ? std::atoi(argv[1]) : 60);
  const std::uint64_t fps = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 60;
  std::printf("%lld s at %llu fps, 1920x1080 frames\n", static_cast<long long>(span.count()),
              static_cast<unsigned long long>(fps));
  // Both run at once, so both see the same machine.
  Figures bare{};
  std::thread floor([&] { bare = bare_sleep(span, fps); });
  const Figures paced = pacer(span, fps);
  floor.join();
  std::printf("pacer, at the encoder's side of the queue: p50 %.0f us, p99 %.0f us, max %.0f us\n",
              paced.p50, paced.p99, paced.max);
  std::printf("bare sleep_until loop:                     p50 %.0f us, p99 %.0f us, max %.0f us\n",
              bare.p50, bare.p99, bare.max);
  std::printf("ratio p50 %.2fx, p99 %.2fx\n", paced.p50 / std::max(bare.p50, 1.0),
              paced.p99 / std::max(bare.p99, 1.0));
  return 0;
}
