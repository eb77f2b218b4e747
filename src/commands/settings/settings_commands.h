#pragma once

#include <memory>

#include "commands/command.h"
#include "commands/settings/close_to_tray.h"

namespace lumaquill {

struct SetCloseToTrayArgs {
  std::shared_ptr<CloseToTray> state;
  bool enabled = false;
};

namespace commands::settings {

// The settings the core itself acts on.
CommandRows settings_commands();

}  // namespace commands::settings
}  // namespace lumaquill
