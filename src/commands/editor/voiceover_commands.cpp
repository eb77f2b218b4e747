/*
 * Starts and stops a voiceover take through a shared VoiceRecorderState. Each row receives that
 * state beside the page's arguments and hands its handler's call straight to it, so the rules
 * about starting twice or stopping without a take are the recorder's own.
 */
#include "commands/editor/voiceover_commands.h"

namespace lumaquill::commands::editor {

CommandRows voiceover_commands() {
  return {
      command<StartVoiceoverRecordingArgs>(
          "start_voiceover_recording", CommandMode::Async,
          [](ArgReader& r, StartVoiceoverRecordingArgs& a) {
            r.state(a.state).arg("deviceName", a.device_name, decode_optional_text);
          },
          [](CommandContext&, StartVoiceoverRecordingArgs a) -> CommandResult {
            // The device name stays optional all the way, leaving the choice to the recorder when
            // none is given.
            return command_outcome(a.state->start(a.device_name));
          }),
      command<StopVoiceoverRecordingArgs>(
          "stop_voiceover_recording", CommandMode::Async,
          [](ArgReader& r, StopVoiceoverRecordingArgs& a) {
            r.state(a.state).arg("outPath", a.out_path, decode_text);
          },
          [](CommandContext&, StopVoiceoverRecordingArgs a) -> CommandResult {
            return command_outcome(a.state->stop(a.out_path));
          }),
  };
}

}  // namespace lumaquill::commands::editor
