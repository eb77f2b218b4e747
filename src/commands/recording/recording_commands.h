/*
 * Gives each recording command its own argument type, even where the fields are the same, because
 * the command rows are built per type. Each struct shares ownership of the recorder state, so the
 * state lives at least as long as the arguments do.
 */
#pragma once

#include <memory>

#include "commands/command.h"
#include "video/recorder/recording_engine.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

struct StartRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
  video::recorder::StartOptions options;
};
struct StopRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct PauseRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct ResumeRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};
struct ConfirmRecordingArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};

namespace commands::recording {

// start, stop, pause, resume and confirm of a screen recording.
CommandRows recording_commands();

}  // namespace commands::recording
}  // namespace lumaquill
