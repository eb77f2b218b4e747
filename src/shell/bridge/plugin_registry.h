#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/invoke.h"
#include "shell/bridge/permissions.h"

namespace lumaquill::shell {

class App;
class Window;

// One admitted call of a plugin command, on the main thread.
struct PluginCall {
  App& app;
  std::string_view command;
  InvokeRequest& request;  // a handler may move the body out, e.g. into a task
  const ResolvedAccess& access;
  InvokeResolver resolver;
  Window* caller = nullptr;  // the calling view's window

  const nlohmann::json& args() const { return request.args; }
};

// Handles the commands of one plugin: false when the plugin does not know the command.
using PluginHandler = std::function<bool(PluginCall&)>;

class PluginRegistry {
 public:
  void add(std::string plugin, PluginHandler handler) {
    handlers_[std::move(plugin)] = std::move(handler);
  }
  // Nothing when no plugin of that name is installed.
  std::optional<bool> dispatch(std::string_view plugin, PluginCall& call) const {
    auto it = handlers_.find(plugin);
    if (it == handlers_.end()) return std::nullopt;
    return it->second(call);
  }

 private:
  std::map<std::string, PluginHandler, std::less<>> handlers_;
};

}  // namespace lumaquill::shell
