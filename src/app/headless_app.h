#pragma once

#include <memory>
#include <string>

#include "shell/core/app.h"

namespace lumaquill {

// The application without a display or web views, with its managed state and command handler:
// for running command bodies in tools, benchmarks and tests. Nothing on failure, with `error`.
std::unique_ptr<shell::App> make_headless_app(std::string* error);

}  // namespace lumaquill
