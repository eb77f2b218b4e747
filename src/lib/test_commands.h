#pragma once

#include "shell/invoke.h"

namespace lumaquill {

// When the test control channel is enabled (LQ_TEST_CONTROL), adds the command
// `lq_test_echo {bytes}`, which answers its bytes: benchmarks time the bridge with it. In a
// normal run the handler is returned unchanged.
shell::InvokeHandler with_test_commands(shell::InvokeHandler handler);

}  // namespace lumaquill
