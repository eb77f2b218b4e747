#pragma once

namespace lumaquill::shell {

class App;
struct PluginCall;

// The plugins the pages may call (the permission table decides which): app information,
// events, log, windows and web views, dialogs, HTTP, opener, shell, files, paths, global
// shortcuts and autostart. Each handler answers false for a command it does not know.
void install_core_plugins(App& app);

bool handle_app_plugin(PluginCall& call);
bool handle_event_plugin(PluginCall& call);
bool handle_log_plugin(PluginCall& call);
bool handle_window_plugin(PluginCall& call);
bool handle_webview_plugin(PluginCall& call);
bool handle_dialog_plugin(PluginCall& call);
bool handle_http_plugin(PluginCall& call);
bool handle_opener_plugin(PluginCall& call);
bool handle_shell_plugin(PluginCall& call);
bool handle_fs_plugin(PluginCall& call);
bool handle_path_plugin(PluginCall& call);
bool handle_global_shortcut_plugin(PluginCall& call);
bool handle_autostart_plugin(PluginCall& call);

}  // namespace lumaquill::shell
