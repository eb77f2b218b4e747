#pragma once

#include "commands/command.h"
#include "editor/ffmpeg_lookup.h"

namespace lumaquill::commands::editor {

// The program's FFmpeg through the shell's sidecar lookup, looked up afresh at each call.
lumaquill::editor::FfmpegLookup ffmpeg_sidecar(CommandContext& context);

}  // namespace lumaquill::commands::editor
