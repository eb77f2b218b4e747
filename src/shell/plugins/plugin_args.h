#pragma once

#include <optional>
#include <string>

#include "shell/plugins.h"

namespace lumaquill::shell {

// Reads argument `key` of a plugin call into `out`. On a missing or mistyped value the call is
// rejected with a text naming the key and the command, and false is returned.
template <class T>
bool read_arg(PluginCall& call, const char* key, T& out) {
  const auto& args = call.args();
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) {
    call.resolver.reject(plugin_arg_error(call.command, key, "missing required key"));
    return false;
  }
  try {
    out = args[key].get<T>();
    return true;
  } catch (const nlohmann::json::exception& e) {
    call.resolver.reject(plugin_arg_error(call.command, key, e.what()));
    return false;
  }
}

template <class T>
std::optional<T> optional_arg(const PluginCall& call, const char* key) {
  const auto& args = call.args();
  if (!args.is_object() || !args.contains(key) || args[key].is_null()) return std::nullopt;
  try {
    return args[key].get<T>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace lumaquill::shell
