#pragma once

#include "shell/bridge/invoke.h"
#include "shell/testing/test_control.h"

namespace lumaquill {

// When the test control channel is enabled (LQ_TEST_CONTROL), adds the command
// `lq_test_echo {bytes}`, which answers its bytes: benchmarks time the bridge with it. In a
// normal run the handler is returned unchanged.
shell::InvokeHandler with_test_commands(shell::InvokeHandler handler);

// Adds to the test control channel what tests read of the core's own state:
// `close_to_tray` answers {"enabled"}, the flag that decides what closing main does.
void add_test_controls(shell::TestControl& control);

}  // namespace lumaquill
