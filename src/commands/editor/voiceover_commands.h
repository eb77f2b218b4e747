#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/voiceover/voice_recorder_state.h"
#include "commands/command.h"

namespace lumaquill {

struct StartVoiceoverRecordingArgs {
  std::shared_ptr<audio::voiceover::VoiceRecorderState> state;
  std::optional<std::string> device_name;
};
struct StopVoiceoverRecordingArgs {
  std::shared_ptr<audio::voiceover::VoiceRecorderState> state;
  std::string out_path;
};

namespace commands::editor {

// start_voiceover_recording (null once the take records) and stop_voiceover_recording (the
// take's length in seconds).
CommandRows voiceover_commands();

}  // namespace commands::editor
}  // namespace lumaquill
