#pragma once

#include <string>
#include <vector>

namespace lumaquill::platform {

// Places no page may read or write through the file and asset facilities, nor any command that
// takes a path: where a file holds key material or a token, and where a written file would run
// code (shell and session start files, the per-user autostart, systemd and environment folders,
// desktop entries).
std::vector<std::string> protected_path_patterns();

}  // namespace lumaquill::platform
