#pragma once

namespace lumaquill {

// The process's one start-up sequence; returns the exit code when the event loop ends.
int run();

}  // namespace lumaquill
