/*
 * Connects plugin names to the functions that handle their commands.
 */
#include "shell/bridge/core_plugins.h"

#include "shell/core/app.h"

namespace lumaquill::shell {

// The names are the part of a command before the bar: "plugin:window|start_dragging" goes to the
// "window" entry. Renaming one here breaks the pages that call it.
void install_core_plugins(App& app) {
  PluginRegistry& p = app.plugins();
  p.add("app", &handle_app_plugin);
  p.add("event", &handle_event_plugin);
  p.add("log", &handle_log_plugin);
  p.add("window", &handle_window_plugin);
  p.add("webview", &handle_webview_plugin);
  p.add("dialog", &handle_dialog_plugin);
  p.add("http", &handle_http_plugin);
  p.add("opener", &handle_opener_plugin);
  p.add("shell", &handle_shell_plugin);
  p.add("fs", &handle_fs_plugin);
  p.add("path", &handle_path_plugin);
  p.add("global-shortcut", &handle_global_shortcut_plugin);
  p.add("autostart", &handle_autostart_plugin);
}

}  // namespace lumaquill::shell
