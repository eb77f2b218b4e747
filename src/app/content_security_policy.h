#pragma once

#include <string>

namespace lumaquill {

// The policy every page of the UI is served with, naming the shell's asset and IPC origins.
std::string content_security_policy();

}  // namespace lumaquill
