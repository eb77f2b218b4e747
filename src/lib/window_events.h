#pragma once

#include "shell/app.h"

namespace lumaquill {

// The close rules: closing main ends the program, closing any other window hides it.
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);

}  // namespace lumaquill
