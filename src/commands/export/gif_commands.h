#pragma once

#include "commands/command.h"
#include "export/gif_arguments.h"

namespace lumaquill {

// The command's arguments are the export's options as they are.
using ExportVideoAsGifArgs = exporting::GifOptions;

namespace commands::exporting {

// export_video_as_gif: null once the GIF is written, with "export-progress" events meanwhile.
CommandRows gif_commands();

}  // namespace commands::exporting
}  // namespace lumaquill
