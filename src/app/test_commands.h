#pragma once

#include "shell/bridge/invoke.h"
#include "shell/testing/test_control.h"

namespace lumaquill {

// When the test control channel is enabled (LQ_TEST_CONTROL), adds commands that benchmarks and
// tests time the bridge with: `lq_test_echo {bytes}` answers its bytes, `lq_test_count_bytes
// {bytes}` their number, `lq_test_make_bytes {length}` that many bytes (byte i is i % 251), and
// `lq_test_echo_args` answers its arguments as the core read them.
// In a normal run the handler is returned unchanged.
shell::InvokeHandler with_test_commands(shell::InvokeHandler handler);

// Adds to the test control channel what tests read of the core's own state:
// `close_to_tray` answers {"enabled"}, the flag that decides what closing main does.
void add_test_controls(shell::TestControl& control);

}  // namespace lumaquill
