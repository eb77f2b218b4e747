/*
 * Runs FFmpeg with a command from the given lookup, handing a failed lookup back as the error, and
 * makes sibling file names out of random numbers.
 */
#include "export/ffmpeg_run.h"

#include <cstdio>
#include <random>

namespace lumaquill::exporting {

Result<platform::FfmpegRun> run_ffmpeg(const platform::ProgramLookup& ffmpeg,
                                       std::vector<std::string> args,
                                       const std::filesystem::path& output) {
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  return platform::run_ffmpeg_job(std::move(*command),
                                  {.args = std::move(args), .outputs = {output}});
}

std::string unique_sibling(const std::string& path) {
  std::random_device entropy;
  char suffix[24];
  // The dot, two 8-digit hex numbers and the terminator take 18 of the 24 bytes.
  std::snprintf(suffix, sizeof suffix, ".%08x%08x", entropy(), entropy());
  return path + suffix;
}

}  // namespace lumaquill::exporting
