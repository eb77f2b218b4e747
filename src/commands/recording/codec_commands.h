#pragma once

#include <memory>

#include "commands/command.h"
#include "video/recorder/encoder_detection.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

struct GetAvailableCodecsArgs {
  std::shared_ptr<video::recorder::VideoRecorderState> state;
};

namespace commands::recording {

// The encoders a recording may use, detected now: a JSON array of {id, name}, or the text of
// why FFmpeg could not be run.
CommandResult get_available_codecs(video::recorder::CodecCatalog& catalog,
                                   const platform::ProgramLookup& ffmpeg);

// get_available_codecs.
CommandRows codec_commands();

}  // namespace commands::recording
}  // namespace lumaquill
