#pragma once

#include <vector>

#include "shell/core/context.h"

namespace lumaquill {

// The windows the shell creates at start, in order: main, overlay, capture_toolbar.
std::vector<shell::WindowSpec> window_table();

}  // namespace lumaquill
