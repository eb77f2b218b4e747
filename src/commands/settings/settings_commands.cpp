#include "commands/settings/settings_commands.h"

namespace lumaquill::commands::settings {

CommandRows settings_commands() {
  return {
      // The window-close handling reads the flag; the UI's settings store keeps the setting.
      command<SetCloseToTrayArgs>(
          "set_close_to_tray", CommandMode::Sync,
          [](ArgReader& r, SetCloseToTrayArgs& a) {
            r.state(a.state).arg("enabled", a.enabled, decode_flag);
          },
          [](CommandContext&, SetCloseToTrayArgs a) {
            a.state->enabled.store(a.enabled);
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::settings
