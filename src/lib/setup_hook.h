#pragma once

#include <string>

#include "shell/app.h"

namespace lumaquill {

// Runs once when the event loop is ready, after the configured windows exist.
std::string setup_hook(shell::App& app);

}  // namespace lumaquill
