#pragma once

#include <string>

namespace lumaquill::shell {

// The version of the WebKitGTK library the program runs on ("2.44.2"), not the one it was
// built against: the two differ after a system update.
std::string web_engine_version();

}  // namespace lumaquill::shell
