#pragma once

#include "commands/command.h"
#include "export/temporary_video.h"

namespace lumaquill::commands::exporting {

// The temporary videos made for exports in this run: the managed object, made at the first
// use (a context that has none yet gets one).
lumaquill::exporting::TemporaryVideos& temporary_videos(CommandContext& context);

}  // namespace lumaquill::commands::exporting
