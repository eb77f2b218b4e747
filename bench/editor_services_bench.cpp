// The GIF command beside FFmpeg's own two-pass palette GIF of the same clip and settings, and
// the editor's thumbnail strip beside one probe. Run by bench/editor_services_bench.sh.
//   lumaquill_editor_services_bench CLIP WORK_FOLDER [runs, default 3]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/video_probe.h"
#include "editor/video_thumbnails.h"
#include "export/gif_export.h"
#include "platform/process/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace process = lumaquill::platform::process;

// Times four jobs on one clip in each run: the GIF export, the same GIF made by running FFmpeg
// directly, one probe, and a strip of 20 thumbnails made both in one call and one by one. Each job
// adds its seconds to a vector of its own, and the medians are taken only after the last run. One
// lookup hands out commands for the FFmpeg found at the start, so the compared jobs start the same
// program. A failed step ends the whole process through must, so no figures are printed from a
// partial set. The console passed to the export drops its text.
class QuietConsole final : public lumaquill::Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
};

// Wall time on the monotonic clock, so a change of the system time cannot bend a figure. It
// includes the time spent waiting for child processes.
double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its values by copy, so sorting leaves the caller's run order alone. An even count gives
// the upper middle: of 4 values, index 2, the third smallest. It needs at least one value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The error_code overload reports a missing file without throwing; -1 then stands for no size.
long long size_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

// The text is built before the check, whether or not it is needed. Failure leaves through
// std::exit, so destructors of the caller's locals do not run.
void must(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  std::exit(1);
}

// FFmpeg run as one would by hand: the two passes of a palette GIF.
void hand_gif(const fs::path& ffmpeg, const std::string& clip, const fs::path& work) {
  const std::string palette = (work / "hand_palette.png").string();
  // Both passes share this filter, so the palette is computed from the very frames it is later
  // applied to. A height of -1 keeps the proportions: 1280x720 becomes 640x360. Rate and width
  // must stay equal to those in main's GifOptions.
  const std::string scale = "fps=15,scale=640:-1:flags=lanczos";
  // The order matters: the first pass writes the palette that the second reads as input 1, the
  // [1:v] in its filter.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-y", "-i", clip, "-vf", scale + ",palettegen=stats_mode=diff",
                                 palette},
        std::vector<std::string>{
            "-y", "-i", clip, "-i", palette, "-lavfi",
            scale + " [x]; [x][1:v] paletteuse=dither=bayer:bayer_scale=5:diff_mode=rectangle",
            (work / "hand.gif").string()}}) {
    process::Command command;
    command.program = ffmpeg;
    command.args = args;
    auto finished = process::run_to_end(std::move(command));
    must(finished && finished->status.code == 0, "ffmpeg by hand");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CLIP WORK_FOLDER [runs]\n", argv[0]);
    return 2;
  }
  const std::string clip = argv[1];
  const fs::path work = argv[2];
  // Text that is not a number gives 0 from atoi, which is raised to 1, so the medians have a value
  // to read.
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const auto ffmpeg = process::find_on_path("ffmpeg");
  must(ffmpeg.has_value(), "ffmpeg on PATH");
  // Builds a fresh command on each call, because running one consumes it. PATH was searched once
  // above, so that search is not in the timings.
  const lumaquill::platform::ProgramLookup lookup = [&] {
    process::Command command;
    command.program = *ffmpeg;
    return lumaquill::Result<process::Command>(std::move(command));
  };
  QuietConsole console;
  const lumaquill::exporting::GifExportHost host{lookup, [](const nlohmann::json&) {}, console};
  // 15 and 640 repeat the rate and width written into hand_gif; change them together or the
  // comparison loses its meaning.
  const lumaquill::exporting::GifOptions options{
      clip, (work / "ours.gif").string(), 15, 640, std::nullopt, std::nullopt};

  // The jobs take turns within a run, so a slow spell of the machine is shared among them instead
  // of falling on one.
  std::vector<double> ours, hand, strip, probe, one_by_one;
  for (int run = 0; run < runs; ++run) {
    // Creating the output file is inside the timed work, as part of the export's cost.
    ours.push_back(seconds_of([&] {
      constexpr std::string_view kGif[] = {".gif"};
      auto output = lumaquill::platform::create_output(lumaquill::platform::command_path_scope(),
                                                       options.output_path, kGif, true);
      // Checked first because std::get throws when the variant holds its other alternative.
      must(std::holds_alternative<lumaquill::platform::OutputFile>(output), "gif output");
      must(lumaquill::exporting::export_gif(options,
                                            std::get<lumaquill::platform::OutputFile>(output), host)
               .has_value(),
           "export_gif");
    }));
    hand.push_back(seconds_of([&] { hand_gif(*ffmpeg, clip, work); }));
    probe.push_back(seconds_of(
        [&] { must(lumaquill::editor::probe_video_info(lookup, clip).has_value(), "probe"); }));
    strip.push_back(seconds_of([&] {
      auto made = lumaquill::editor::make_video_thumbnails(lookup, clip, 20, std::nullopt);
      // The count matters as well as success: a shorter strip would look faster than it is.
      must(made && made->size() == 20, "thumbnail strip");
    }));
    // The same 20 runs one after another, as a strip without the pool would go.
    one_by_one.push_back(seconds_of([&] {
      // The 10 is the clip's length in seconds, fixed here as in the printed heading, not taken
      // from the probe.
      for (double t : lumaquill::editor::thumbnail_times(10, 20)) {
        auto command = lookup();
        command->args = lumaquill::editor::thumbnail_arguments(t, clip, 160);
        must(process::run_to_end(std::move(*command)).has_value(), "thumbnail");
      }
    }));
  }
  const double ours_s = median(ours), hand_s = median(hand);
  // The sizes come from the files the last run left behind, while the times are medians over the
  // runs.
  const long long ours_bytes = size_of(work / "ours.gif"), hand_bytes = size_of(work / "hand.gif");
  std::printf("GIF 10 s 1280x720 -> 640 px 15 fps, median of %d runs\n", runs);
  std::printf("  export_gif          %7.3f s  %10lld bytes\n", ours_s, ours_bytes);
  std::printf("  ffmpeg by hand      %7.3f s  %10lld bytes\n", hand_s, hand_bytes);
  // Ours over FFmpeg's, so below 1 is faster or smaller: 1.10 s against 1.00 s prints 1.100x.
  std::printf("  ratio ours/hand     time %.3fx  size %.3fx  (aim <= 1.1x)\n", ours_s / hand_s,
              static_cast<double>(ours_bytes) / static_cast<double>(hand_bytes));
  std::printf("Thumbnails of the same clip, median of %d runs\n", runs);
  std::printf("  one probe           %7.3f s\n", median(probe));
  // One probe serves as the unit: a 0.50 s strip with a 0.05 s probe prints 10.0 probes.
  std::printf("  strip of 20 (pool)  %7.3f s  = %.1f probes\n", median(strip),
              median(strip) / median(probe));
  std::printf("  20 one by one       %7.3f s  = %.1f probes\n", median(one_by_one),
              median(one_by_one) / median(probe));
  return 0;
}
