/*
 * Wraps the "ffmpeg" sidecar lookup in a callable that keeps a plain pointer to the managed state,
 * which must outlive it.
 */
#include "commands/editor/ffmpeg_sidecar.h"

#include "commands/recording/app_recorder_host.h"

namespace lumaquill::commands::editor {

lumaquill::editor::FfmpegLookup ffmpeg_sidecar(CommandContext& context) {
  shell::ManagedState* state = &context.state();
  return [state] { return recording::sidecar_command(*state, "ffmpeg"); };
}

}  // namespace lumaquill::commands::editor
