#pragma once

#include "commands/command.h"
#include "platform/camera/camera.h"

namespace lumaquill {

struct GetWebcamsArgs {};

namespace commands::recording {

// The cameras a recording may use: [{name, index}] in the backend's order; or the text of why
// they could not be listed.
CommandResult webcams_answer(platform::camera::Cameras* cameras);

// get_webcams.
CommandRows webcam_commands();

}  // namespace commands::recording
}  // namespace lumaquill
