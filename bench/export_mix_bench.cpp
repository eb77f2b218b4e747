// The export's audio mix of a long edited recording (edited system and microphone tracks, then
// the final run) beside one FFmpeg stream copy of the same rendered video. Run by
// bench/export_mix_bench.sh.
//   lumaquill_export_mix_bench VIDEO SYSTEM_WAV MIC_WAV WORK_FOLDER [runs, default 1]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/audio_mix.h"
#include "export/edited_audio.h"
#include "platform/files/path_policy.h"
#include "platform/process/child_process.h"

namespace {

namespace fs = std::filesystem;
namespace process = lumaquill::platform::process;

// Builds one mix request with a fixed edit list, then in each run times the mix together with the
// commit of its output, and after it a plain FFmpeg stream copy of the input video. The request is
// reused between runs, but its output path and descriptor are replaced each time, since every run
// creates a new output. The medians are then set against each other and against the rendered
// length of the edit list. Any failed step ends the process before results are printed.
double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy. With the default single run the median is simply that run's time; an empty
// vector must not be passed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Exits with status 1 at the first failure, which keeps a broken run out of the medians.
void must(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what.c_str());
  std::exit(1);
}

// 30 segments over 600 s of source: plays at 1, pitch-kept 1.5x and unpitched 2x, with holds
// and cards between them.
std::vector<lumaquill::exporting::EditSegment> edit_list() {
  std::vector<lumaquill::exporting::EditSegment> list;
  double at = 0;
  // The list's size ends the loop and i only picks the kind. Each pass adds one segment, so 30
  // segments are six rounds of five.
  for (int i = 0; list.size() < 30; ++i) {
    switch (i % 5) {
      case 0:
        list.push_back(lumaquill::exporting::PlaySegment{at, at + 40});
        // A round moves through 40 + 30 + 30 = 100 s of source, so six rounds reach 600 s. Played
        // at their speeds, those spans last 40 + 20 + 15 = 75 s.
        at += 40;
        break;
      case 1:
        list.push_back(lumaquill::exporting::PlaySegment{at, at + 30, 1.5, true});
        at += 30;
        break;
      case 2:
        // Holds and cards leave the source position alone, so the next play starts exactly where
        // the last one ended.
        list.push_back(lumaquill::exporting::HoldSegment{2});
        break;
      case 3:
        list.push_back(lumaquill::exporting::PlaySegment{at, at + 30, 2.0, false});
        at += 30;
        break;
      default:
        list.push_back(lumaquill::exporting::CardSegment{3});
        break;
    }
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s VIDEO SYSTEM_WAV MIC_WAV WORK_FOLDER [runs]\n", argv[0]);
    return 2;
  }
  const std::string video = argv[1];
  const fs::path work = argv[4];
  const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
  const auto ffmpeg = process::find_on_path("ffmpeg");
  must(ffmpeg.has_value(), "ffmpeg on PATH");
  // Each call makes a new command for the program found above; the captured path must outlive the
  // lookup.
  const lumaquill::platform::ProgramLookup lookup = [&] {
    process::Command command;
    command.program = *ffmpeg;
    return lumaquill::Result<process::Command>(std::move(command));
  };
  lumaquill::exporting::MixRequest request;
  request.audio_system_path = argv[2];
  request.audio_mic_path = argv[3];
  request.include_system = true;
  request.include_mic = true;
  request.mic_volume = 0.8;
  request.edit_list = edit_list();
  // The length after editing, in minutes. It differs from the source's 10 minutes because of the
  // speeds, holds and cards.
  const double minutes = lumaquill::exporting::rendered_length(*request.edit_list) / 60;

  std::vector<double> mix, copy;
  for (int run = 0; run < runs; ++run) {
    request.video_path = video;
    constexpr std::string_view kMp4[] = {".mp4"};
    // Created before the clock starts, unlike the mix and the commit, which are timed.
    auto output = lumaquill::platform::as_result(lumaquill::platform::create_output(
        lumaquill::platform::command_path_scope(), (work / "mixed.mp4").string(), kMp4, true));
    // Both arguments are evaluated before the call, so the error may be read only when there is
    // one.
    must(output.has_value(), output ? "" : output.error());
    // Path and descriptor belong to this run's output and have to be set together, before the mix
    // starts.
    request.output_path = output->writing().string();
    request.output_fd = output->fd();
    mix.push_back(seconds_of([&] {
      auto mixed = lumaquill::exporting::mix_audio_tracks(lookup, request);
      must(mixed.has_value(), mixed ? "" : mixed.error());
      // Commit follows a successful mix, so a failed one never reaches it.
      auto placed = output->commit();
      must(placed.has_value(), placed ? "" : placed.error());
    }));
    copy.push_back(seconds_of([&] {
      process::Command command;
      command.program = *ffmpeg;
      // Copies all streams of the input without decoding or encoding, which makes it a measure of
      // reading and writing the file.
      command.args = {"-y", "-i", video, "-map", "0", "-c", "copy", (work / "copy.mp4").string()};
      auto finished = process::run_to_end(std::move(command));
      must(finished && finished->status.code == 0, "ffmpeg stream copy");
    }));
  }
  const double mix_s = median(mix), copy_s = median(copy);
  std::printf("export mix of a 10 min recording, 30 segments, %.2f min out, median of %d runs\n",
              minutes, runs);
  // Divided by the rendered minutes, not the source's: 16 s for 8 minutes of output prints 2.000.
  std::printf("  mix (edited system + mic, final run)  %7.3f s  %6.3f s per minute of audio\n",
              mix_s, mix_s / minutes);
  std::printf("  ffmpeg stream copy of the video       %7.3f s\n", copy_s);
  std::printf("  ratio mix/copy                        %.1fx\n", mix_s / copy_s);
  return 0;
}
