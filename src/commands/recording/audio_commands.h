#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/command.h"
#include "platform/audio/audio_devices.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

struct SetMicMutedArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  bool muted = false;
};
struct SetSysMutedArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  bool muted = false;
};
struct StartAudioPreviewArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  std::optional<std::string> device_name;
};
struct StopAudioPreviewArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct GetAudioDevicesArgs {};

namespace commands::recording {

// The microphones a recording may use: [{name, is_default}], monitors left out; or the text
// of why the sound server could not list them.
CommandResult audio_devices_answer(const platform::AudioDeviceSnapshot& snapshot);

// The microphone's level, metered while no recording runs; a new preview replaces the last.
// Both do nothing while a recording runs, so they cannot touch its sound.
CommandResult start_audio_preview(video::recorder::VideoRecorderState& state,
                                  const std::optional<std::string>& device);
void stop_audio_preview(video::recorder::VideoRecorderState& state);

// get_audio_devices, start_audio_preview, stop_audio_preview, set_mic_muted, set_sys_muted.
CommandRows audio_commands();

}  // namespace commands::recording
}  // namespace lumaquill
