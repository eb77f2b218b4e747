/*
 * Registers the handlers of five plugins with the app, each under the name it is added by.
 */
#include "shell/plugins/core_plugins.h"

#include "shell/app.h"

namespace lumaquill::shell {

// Declared here because core_plugins.h offers only install_core_plugins.
bool handle_app_plugin(PluginCall& call);
bool handle_event_plugin(PluginCall& call);
bool handle_log_plugin(PluginCall& call);
bool handle_window_plugin(PluginCall& call);
bool handle_webview_plugin(PluginCall& call);

void install_core_plugins(App& app) {
  app.plugins().add("app", &handle_app_plugin);
  app.plugins().add("event", &handle_event_plugin);
  app.plugins().add("log", &handle_log_plugin);
  app.plugins().add("window", &handle_window_plugin);
  app.plugins().add("webview", &handle_webview_plugin);
}

}  // namespace lumaquill::shell
