#pragma once

#include <filesystem>

namespace lumaquill::platform {

// $HOME, $XDG_DATA_HOME and $XDG_CONFIG_HOME (relative values ignored, as the XDG rules say),
// read from the environment on each call so that tests can point them at temporary folders.
std::filesystem::path home_dir();
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_config_home();

}  // namespace lumaquill::platform
