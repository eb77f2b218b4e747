#include "platform/files/protected_paths.h"

namespace lumaquill::platform {

std::vector<std::string> protected_path_patterns() {
  return {
      "$HOME/.ssh/**",
      "$HOME/.aws/**",
      "$HOME/.gnupg/**",
      "$XDG_CONFIG_HOME/autostart/**",
      "$HOME/.config/autostart/**",
  };
}

}  // namespace lumaquill::platform
