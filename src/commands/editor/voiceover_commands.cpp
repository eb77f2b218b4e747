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
            if (auto started = a.state->start(a.device_name); !started) {
              return command_error(std::move(started).error());
            }
            return command_ok();
          }),
      command<StopVoiceoverRecordingArgs>(
          "stop_voiceover_recording", CommandMode::Async,
          [](ArgReader& r, StopVoiceoverRecordingArgs& a) {
            r.state(a.state).arg("outPath", a.out_path, decode_text);
          },
          [](CommandContext&, StopVoiceoverRecordingArgs a) -> CommandResult {
            auto seconds = a.state->stop(a.out_path);
            if (!seconds) return command_error(std::move(seconds).error());
            return command_ok(*seconds);
          }),
  };
}

}  // namespace lumaquill::commands::editor
