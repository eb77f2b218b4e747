#pragma once

// One FFmpeg run of the editor or the export, to its end: ended when it stops making progress
// (for the stall limit no output line, no growth of its output files, no processor time used
// and nothing read) or passes its cap, its outputs removed whenever it did not finish, and its
// failure told in one line.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace lumaquill::platform {

struct FfmpegLimits {
  // This long without a line, without a byte more in any output, without processor time and
  // without a byte read means FFmpeg waits on something that will not come. A pass that
  // prints nothing until it ends (the palette's) still works, and is left to.
  std::chrono::milliseconds stall{std::chrono::seconds(30)};
  std::optional<std::chrono::milliseconds> total;
};

// The limits of the program's FFmpeg jobs; a test run may shorten the stall limit
// (LQ_TEST_FFMPEG_STALL_MS).
FfmpegLimits ffmpeg_limits();

struct FfmpegJob {
  std::vector<std::string> args;
  // The files it writes: their growth counts as progress, and they are removed when the run
  // does not end with exit status 0.
  std::vector<std::filesystem::path> outputs;
  std::optional<std::chrono::milliseconds> total;  // a cap of this job's own, below the limits'
  process::LineObserver observe;                   // each output line as it comes
  process::WorkObserver observe_work;              // what FFmpeg has done, a few times a second
};

struct FfmpegRun {
  process::Finished finished;
  std::string error_output;   // standard error as valid UTF-8
  process::RunLimits limits;  // what it ran under
  bool succeeded() const {
    return finished.status.code == 0 && !finished.stalled && !finished.timed_out;
  }
  // Why it did not succeed, in one line: the limit it was stopped at, else FFmpeg's last
  // meaningful line, else how it ended.
  std::string failure() const;
};

// Runs `command` (FFmpeg, with its arguments still to add) with the job's arguments under
// `limits`. Each argument naming a file this process holds ("file:/dev/fd/N", see
// held_file_path) hands FFmpeg that descriptor, renumbered from 3 up. An error only when it could
// not start: the system's text.
Result<FfmpegRun> run_ffmpeg_job(process::Command command, FfmpegJob job,
                                 const FfmpegLimits& limits = ffmpeg_limits());

// The last line of FFmpeg's standard error that says something: not its banner or build
// configuration, not a progress or stream-description line, not the closing "Conversion
// failed!"; a "[muxer @ 0x…]" tag is dropped. Empty when there is none.
std::string last_meaningful_line(std::string_view error_output);

}  // namespace lumaquill::platform
