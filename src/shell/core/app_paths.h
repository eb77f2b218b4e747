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

}  // namespace lumaquill::shell
