/*
 * Declines every call by returning false, without answering it.
 */
#include "shell/app.h"
#include "shell/plugins/core_plugins.h"

namespace lumaquill::shell {

bool handle_autostart_plugin(PluginCall& call) { return false; }

}  // namespace lumaquill::shell
