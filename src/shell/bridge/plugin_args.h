#pragma once

#include <string_view>
#include <utility>

#include "shell/bridge/json_args.h"
#include "shell/bridge/plugin_registry.h"

namespace lumaquill::shell {

// Reads argument `key` of a plugin call into `out` by the rules of the core's commands (see
// read_arg in json_args.h): a std::optional target is optional, any other required. On a fault
// the call is rejected with the reader's text and false is returned.
template <class T, class Read = ReadAs<ReadValueOf<T>>>
bool read_arg(PluginCall& call, std::string_view key, T& out, Read&& read = {}) {
  auto value = read_arg<T>(call.command, key, call.request, std::forward<Read>(read));
  if (!value) {
    call.resolver.reject(std::move(value).error());
    return false;
  }
  out = *std::move(value);
  return true;
}

}  // namespace lumaquill::shell
