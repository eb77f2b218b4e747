/*
 * Returns patterns, their variables unexpanded, for everything below folders of keys, credentials
 * and autostart entries.
 */
#include "shell/files/protected_paths.h"

namespace lumaquill::shell {

std::vector<std::string> protected_path_patterns() {
  return {
      "$HOME/.ssh/**",
      "$HOME/.aws/**",
      "$HOME/.gnupg/**",
      "$XDG_CONFIG_HOME/autostart/**",
      "$HOME/.config/autostart/**",
  };
}

}  // namespace lumaquill::shell
