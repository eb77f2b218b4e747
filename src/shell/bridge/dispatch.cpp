/*
 * Carries a call from a page through a permission check to the code that answers it. route()
 * splits the calls by the "plugin:" prefix, and each side is checked before its handler runs. A
 * refusal rejects with the check's own error, while a command that nobody handles gets the "not
 * found" text.
 */
#include "shell/bridge/dispatch.h"

#include "shell/bridge/plugin_registry.h"
#include "shell/core/app.h"

namespace lumaquill::shell {
namespace {

void route(App& app, InvokeRequest&& request, const InvokeResolver& resolver) {
  // Built first, because the request may be moved into the handler before this text is needed.
  const std::string not_found = "Command " + request.command + " not found";
  if (!request.command.starts_with("plugin:")) {
    auto allowed = app.authority().check_app_command(request.command, request.window_label,
                                                     request.window_label);
    if (!allowed) {
      resolver.reject(allowed.error());
      return;
    }
    const InvokeHandler& handler = app.invoke_handler();
    if (!handler || !handler(app, std::move(request), resolver)) resolver.reject(not_found);
    return;
  }
  auto checked = app.authority().check(request.command, request.window_label, request.window_label);
  if (!checked) {
    resolver.reject(checked.error());
    return;
  }
  const auto name = split_plugin_command(request.command);
  PluginCall call{app,      name->command, request,
                  *checked, resolver,      app.window(request.window_label)};
  const auto handled = app.plugins().dispatch(name->plugin, call);
  // An empty result and a handler's false both end here as "not found".
  if (!handled.value_or(false)) resolver.reject(not_found);
}

}  // namespace

void dispatch_invoke(App& app, InvokeRequest&& request, InvokeResolver resolver) {
  const std::string command = request.command;  // the request may move into a task
  run_guarded(command, resolver, [&] { route(app, std::move(request), resolver); });
}

}  // namespace lumaquill::shell
