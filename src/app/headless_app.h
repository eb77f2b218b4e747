#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "shell/core/app.h"

namespace lumaquill {

// The application without a display or web views, with its managed state and command handler:
// for running command bodies in tools, benchmarks and tests; or why it could not be made.
Result<std::unique_ptr<shell::App>> make_headless_app();

}  // namespace lumaquill
