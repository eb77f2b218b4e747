#pragma once

#include <optional>
#include <string>

namespace lumaquill {

// The value of a test hook's environment variable. Hooks count only in test runs, which the
// test control channel (LQ_TEST_CONTROL) marks, so that a stray variable in a user's session
// can neither add trust nor script answers. Nothing when unset, empty or not a test run.
std::optional<std::string> test_env(const char* name);

}  // namespace lumaquill
