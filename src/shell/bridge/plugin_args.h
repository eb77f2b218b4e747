#pragma once

#include <string_view>

#include "shell/bridge/json_args.h"
#include "shell/bridge/plugin_registry.h"

namespace lumaquill::shell {

// Reads argument `key` of a plugin call into `out` by the rules of the core's commands (see
// read_arg in json_args.h): a std::optional target is optional, any other required. On a fault
// the call is rejected with the reader's text and false is returned.
template <class T, class Read = ReadByType>
bool read_arg(PluginCall& call, std::string_view key, T& out, Read&& read = {}) {
  if (ReadFault fault = read_arg(call.command, key, call.request, out, read)) {
    call.resolver.reject(*fault);
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
