#include "shell/core/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lumaquill::shell {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path p(value);
  // The XDG rules ignore relative values.
  return p.is_absolute() ? p : std::filesystem::path{};
}

}  // namespace

std::filesystem::path home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

std::filesystem::path xdg_data_home() {
  if (auto p = absolute_env("XDG_DATA_HOME"); !p.empty()) return p;
  return home_dir() / ".local" / "share";
}

std::filesystem::path xdg_config_home() {
  if (auto p = absolute_env("XDG_CONFIG_HOME"); !p.empty()) return p;
  return home_dir() / ".config";
}

AppPaths AppPaths::for_identifier(std::string_view identifier) {
  AppPaths paths;
  paths.local_data = xdg_data_home() / identifier;
  paths.config = xdg_config_home() / identifier;
  paths.log = paths.local_data / "logs";
  paths.webview_data = paths.local_data / "webview";
  return paths;
}

}  // namespace lumaquill::shell
