#pragma once

#include <string>
#include <vector>

namespace lumaquill::platform {

// Folders no page may read or write through the file and asset facilities: key material and
// the per-user autostart folder (writing there would run code at the next login).
std::vector<std::string> protected_path_patterns();

}  // namespace lumaquill::platform
