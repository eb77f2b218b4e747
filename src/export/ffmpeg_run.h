#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/ffmpeg/ffmpeg_job.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

// Runs FFmpeg with `args` to its end under the program's FFmpeg limits; `output` is the file
// it writes, removed when the run does not succeed. An error is the lookup's or the system's
// text when it could not start.
Result<platform::FfmpegRun> run_ffmpeg(const platform::ProgramLookup& ffmpeg,
                                       std::vector<std::string> args,
                                       const std::filesystem::path& output);

// A name for a file beside `path` that no other call shares: `path` + "." + random hex.
std::string unique_sibling(const std::string& path);

}  // namespace lumaquill::exporting
