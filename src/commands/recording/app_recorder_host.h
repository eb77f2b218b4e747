#pragma once

#include <memory>
#include <string>

#include "platform/process/child_process.h"
#include "shell/core/app.h"
#include "shell/core/managed_state.h"
#include "video/recorder/recorder_host.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill::commands::recording {

// The recorder's view of the running application.
std::shared_ptr<video::recorder::RecorderHost> make_app_recorder_host(shell::App& app);

// Attaches the recorder to the application, and makes every way out of the program finish a
// running recording's files first.
void install_recorder(shell::App& app);

}  // namespace lumaquill::commands::recording
