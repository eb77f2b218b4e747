/*
 * Returns a fixed list of glob-like path patterns, built afresh on each call, with $HOME and the
 * XDG variables left in the text unexpanded.
 */
#include "platform/files/protected_paths.h"

namespace lumaquill::platform {

std::vector<std::string> protected_path_patterns() {
  // A folder that moves with an XDG variable is listed twice, under that variable and under its
  // usual place below $HOME, so both spellings need adding or removing together.
  return {
      // Keys and tokens.
      "$HOME/.ssh/**",
      "$HOME/.aws/**",
      "$HOME/.gnupg/**",
      "$HOME/.netrc",
      "$HOME/.docker/**",
      "$HOME/.kube/**",
      "$HOME/.password-store/**",
      "$HOME/.config/gh/**",
      "$XDG_CONFIG_HOME/gh/**",
      // Files that run code: at the next login, shell or graphical session.
      "$XDG_CONFIG_HOME/autostart/**",
      "$HOME/.config/autostart/**",
      "$HOME/.bashrc",
      "$HOME/.profile",
      "$HOME/.bash_profile",
      "$HOME/.bash_login",
      "$HOME/.zshrc",
      "$HOME/.zprofile",
      "$HOME/.xsessionrc",
      "$HOME/.xprofile",
      "$HOME/.xinitrc",
      "$HOME/.config/systemd/user/**",
      "$XDG_CONFIG_HOME/systemd/user/**",
      "$HOME/.config/environment.d/**",
      "$XDG_CONFIG_HOME/environment.d/**",
      "$HOME/.local/share/applications/**",
      "$XDG_DATA_HOME/applications/**",
  };
}

}  // namespace lumaquill::platform
