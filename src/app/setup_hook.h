#pragma once

#include <string>
#include <vector>

#include "shell/core/app.h"

namespace lumaquill {

// Runs once when the event loop is ready, after the configured windows exist: the tray icon
// with its menu, and the check that the main window can be seen on some monitor.
Result<void> setup_hook(shell::App& app);

void on_tray_menu_event(shell::App& app, const std::string& id);
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);

// A second start of the program: the running instance shows its main window.
void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace lumaquill
