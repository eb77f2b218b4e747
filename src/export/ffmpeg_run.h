#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "editor/ffmpeg_lookup.h"

namespace lumaquill::exporting {

// How an FFmpeg job that started ended: its exit status 0 or not, and its whole standard error
// as valid UTF-8.
struct FfmpegOutcome {
  bool succeeded = false;
  std::string error_output;
};

// Runs FFmpeg with `args` to its end, both outputs drained together so a long job's chatter
// never blocks it. An error is the lookup's or the system's text when it could not start.
Result<FfmpegOutcome> run_ffmpeg(const editor::FfmpegLookup& ffmpeg, std::vector<std::string> args);

// A name for a file beside `path` that no other call shares: `path` + "." + random hex.
std::string unique_sibling(const std::string& path);

}  // namespace lumaquill::exporting
