#pragma once

#include <string>
#include <vector>

#include "shell/bridge/plugin_registry.h"

namespace lumaquill::shell {

// Opens the URL in argument `key` with the desktop's handler when it matches `allow` and none
// of `deny`; serves plugin:opener|open_url and plugin:shell|open alike.
void open_url_in_scope(PluginCall& call, const char* key, const std::vector<std::string>& allow,
                       const std::vector<std::string>& deny);

}  // namespace lumaquill::shell
