#pragma once

#include <string>

#include "commands/command.h"
#include "export/temporary_video.h"
#include "platform/files/path_policy.h"

namespace lumaquill::commands::exporting {

// The temporary videos made for exports in this run: the managed object, made at the first
// use (a context that has none yet gets one).
lumaquill::exporting::TemporaryVideos& temporary_videos(CommandContext& context);

// The path judged as a file the command may remove: a protected or relative path is refused
// as such before its name is looked at; then only an export's temporary video name goes on.
Result<platform::PathChecked<platform::RemovableFile>> temporary_video_at(const std::string& path);

// The refusal of a file this program did not make for an export.
std::string not_made_here(const std::string& path);

}  // namespace lumaquill::commands::exporting
