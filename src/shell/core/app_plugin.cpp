#include "shell/bridge/core_plugins.h"
#include "shell/core/app.h"

namespace lumaquill::shell {

// Names and version of the application as the package describes it.
bool handle_app_plugin(PluginCall& call) {
  const auto& info = call.app.context().package_info;
  const std::string_view c = call.command;
  if (c == "version") {
    call.resolver.resolve(info.version.text());
  } else if (c == "name") {
    call.resolver.resolve(info.name);
  } else if (c == "identifier") {
    call.resolver.resolve(call.app.context().config.identifier);
  } else if (c == "bundle_type") {
    call.resolver.resolve(nullptr);  // run from a build tree, not an installed package
  } else if (c == "shell_version") {
    call.resolver.resolve(info.version.text());  // the shell is built with the app
  } else {
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
