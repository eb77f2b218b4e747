/*
 * Looks up FFmpeg through the managed external programs, keeping no result here.
 */
#include "commands/ffmpeg_of.h"

namespace lumaquill::commands {

platform::ProgramLookup ffmpeg_of(CommandContext& context) {
  return platform::program_lookup(context.state().get<platform::ExternalPrograms>(), "ffmpeg");
}

}  // namespace lumaquill::commands
