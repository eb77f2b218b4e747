#pragma once

#include "shell/core/app.h"

namespace lumaquill {

// The close rules: closing main ends the program (after saving its state) unless close-to-tray
// is on, in which case it hides; closing any other window hides it.
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);

}  // namespace lumaquill
