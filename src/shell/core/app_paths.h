#pragma once

#include <filesystem>
#include <string_view>

namespace lumaquill::shell {

// The per-user folders the shell names after the application identifier (XDG base folders).
struct AppPaths {
  std::filesystem::path local_data;  // $XDG_DATA_HOME/<identifier>
  std::filesystem::path config;      // $XDG_CONFIG_HOME/<identifier>
  std::filesystem::path log;         // local_data/logs
  std::filesystem::path webview_data;

  static AppPaths for_identifier(std::string_view identifier);
};

// $XDG_DATA_HOME, $XDG_CONFIG_HOME and $HOME, read from the environment on each call so that
// tests can point them at temporary folders.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_config_home();
std::filesystem::path home_dir();

}  // namespace lumaquill::shell
