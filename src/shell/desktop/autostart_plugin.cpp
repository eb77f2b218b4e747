#include "platform/folders/base_folders.h"
#include "shell/bridge/core_plugins.h"
#include "shell/core/app.h"
#include "shell/desktop/autostart.h"

namespace lumaquill::shell {

// The entry lives in the autostart folder, which the file commands refuse to the pages; this
// is the core's own facility and writes there itself.
bool handle_autostart_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  Result<void> done;
  if (c == "is_enabled") {
    call.resolver.resolve(autostart_enabled(platform::xdg_config_home()));
    return true;
  }
  if (c == "enable") {
    const std::filesystem::path exe = current_executable();
    done = exe.empty() ? Error{"cannot find the program's own file"}
                       : enable_autostart(platform::xdg_config_home(), exe);
  } else if (c == "disable") {
    done = disable_autostart(platform::xdg_config_home());
  } else {
    return false;
  }
  if (done) {
    call.resolver.resolve(nullptr);
  } else {
    call.resolver.reject(done.error());
  }
  return true;
}

}  // namespace lumaquill::shell
