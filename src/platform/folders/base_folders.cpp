/*
 * Looks up the user's base folders from the environment, with fallbacks that build on each other:
 * both XDG folders fall back to paths under home_dir().
 */
#include "platform/folders/base_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lumaquill::platform {
namespace {

// Unset, empty and relative values all give an empty path, which callers take as "use the
// fallback".
std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path p(value);
  return p.is_absolute() ? p : std::filesystem::path{};
}

}  // namespace

std::filesystem::path home_dir() {
  if (auto home = absolute_env("HOME"); !home.empty()) return home;
  // Reached when HOME is unusable; "/" is the last resort.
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

}  // namespace lumaquill::platform
