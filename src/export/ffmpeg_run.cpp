#include "export/ffmpeg_run.h"

#include <cstdio>
#include <random>

#include "base/utf8.h"

namespace lumaquill::exporting {

Result<FfmpegOutcome> run_ffmpeg(const editor::FfmpegLookup& ffmpeg,
                                 std::vector<std::string> args) {
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  command->args.insert(command->args.end(), std::make_move_iterator(args.begin()),
                       std::make_move_iterator(args.end()));
  auto finished = platform::process::run_to_end(std::move(*command));
  if (!finished) return Error{std::move(finished).error()};
  return FfmpegOutcome{finished->status.code == 0, to_valid_utf8(finished->error_output)};
}

std::string unique_sibling(const std::string& path) {
  std::random_device entropy;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%08x%08x", entropy(), entropy());
  return path + suffix;
}

}  // namespace lumaquill::exporting
