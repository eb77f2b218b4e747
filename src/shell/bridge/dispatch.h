#pragma once

#include "shell/bridge/invoke.h"

namespace lumaquill::shell {

class App;

// Routes one call: plugin names through the permission table to their plugin, every other
// name to the core's command handler; unknown names are refused. An exception out of either
// rejects the call instead of ending the program.
void dispatch_invoke(App& app, InvokeRequest&& request, InvokeResolver resolver);

}  // namespace lumaquill::shell
