// The wall time of get_available_codecs (FFmpeg's encoder list, the adapters and a trial encode
// of each candidate), beside a bare `ffmpeg -hide_banner -encoders`, the least the query can
// cost. FFmpeg is taken from PATH. Prints min, median and max of each and the ratio of the
// medians.
//
//   lumaquill_codec_detection_bench [runs=5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "commands/recording/codec_commands.h"
#include "platform/programs/external_programs.h"

namespace {

using namespace lumaquill;
using Steady = std::chrono::steady_clock;

struct Figures {
  double min, median, max;
};

// Milliseconds of each run; false when a run failed.
bool timed(int runs, const std::function<bool()>& once, Figures& out) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = Steady::now();
    if (!once()) return false;
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  out = {ms.front(), ms[ms.size() / 2], ms.back()};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
  const auto programs = platform::make_installed_programs({"ffmpeg"}, {});
  const platform::ProgramLookup lookup = platform::program_lookup(programs, "ffmpeg");
  if (const auto found = programs->resolve("ffmpeg")) {
    std::printf("ffmpeg: %s, %d runs each\n", found->c_str(), runs);
  } else {
    std::fprintf(stderr, "%s\n", found.error().c_str());
    return 1;
  }

  Figures anchor{}, command{};
  const bool bare_ok = timed(
      runs,
      [&] {
        auto ffmpeg = lookup();
        if (!ffmpeg) return false;
        ffmpeg->arg("-hide_banner").arg("-encoders");
        return platform::process::run_to_end(std::move(*ffmpeg)).has_value();
      },
      anchor);
  std::size_t offered = 0;
  video::recorder::CodecCatalog catalog;
  const bool command_ok = timed(
      runs,
      [&] {
        const auto answer = commands::recording::get_available_codecs(catalog, lookup);
        if (!answer) std::fprintf(stderr, "%s\n", answer.error().c_str());
        offered = answer ? answer->size() : 0;
        return answer.has_value();
      },
      command);
  if (!bare_ok || !command_ok) return 1;

  std::printf("ffmpeg -hide_banner -encoders: min %.1f ms, median %.1f ms, max %.1f ms\n",
              anchor.min, anchor.median, anchor.max);
  std::printf(
      "get_available_codecs:          min %.1f ms, median %.1f ms, max %.1f ms (%zu offered)\n",
      command.min, command.median, command.max, offered);
  std::printf("ratio of the medians %.2fx\n", command.median / std::max(anchor.median, 0.001));
  return 0;
}
