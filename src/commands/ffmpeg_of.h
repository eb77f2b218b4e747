#pragma once

#include "commands/command.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::commands {

// The program's FFmpeg as the platform finds it (the managed platform::ExternalPrograms),
// looked up afresh at each run.
platform::ProgramLookup ffmpeg_of(CommandContext& context);

}  // namespace lumaquill::commands
