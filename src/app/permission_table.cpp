/*
 * Builds the table saying which windows may call which command and within what scope.
 * permission_table() first expands the plugin grants, giving each command the shared window list
 * and, through scope_of(), an optional scope id. It then fills in the scopes those ids refer to,
 * and finally walks the program's own commands, granting each to main and to the windows that
 * window_commands() names. The ids in kScopedCommands and the two id loops in permission_table()
 * must therefore change together.
 */
#include "app/permission_table.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "commands/command_table.h"
#include "platform/files/protected_paths.h"

#ifndef LUMAQUILL_MAKER_DOMAIN
// Used only when the build does not define the domain itself; the http scope is built from it.
#define LUMAQUILL_MAKER_DOMAIN "lumaquill.app"
#endif

namespace lumaquill {
namespace {

// Every grant names exactly these windows; `overlay` is deliberately absent.
const std::vector<std::string> kWindows = {"capture_toolbar", "main", "record_controls",
                                           "record_overlay", "region_overlay"};

// One plugin and the commands of it that are granted; a command left out gets no entry in the
// table.
struct Grant {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// Built on the first call and kept for the life of the process, so the returned reference and its
// views of string literals stay valid.
const std::vector<Grant>& grants() {
  static const std::vector<Grant> kGrants = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"}},
      {"autostart", {"disable", "enable", "is_enabled"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"copy_file", "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file",
        "read_text_file_lines", "read_text_file_lines_next", "write", "write_file"}},
      {"global-shortcut", {"is_registered", "register", "unregister", "unregister_all"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"log", {"log"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
        "webview_size"}},
      {"window",
       {"available_monitors",
        "center",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "set_focus",
        "set_fullscreen",
        "set_position",
        "set_size",
        "show",
        "start_dragging",
        "theme",
        "title",
        "unmaximize",
        "unminimize"}},
  };
  return kGrants;
}

// Commands held to a scope of their own, by id.
struct ScopedCommand {
  std::string_view plugin;
  std::string_view command;
  std::uint64_t scope_id;
};

// Ids 1 to 5 belong to http and 6 to 12 to fs, matching the ranges filled in permission_table().
// Commands may share an id: open, write and write_file all use 8. An id outside both ranges would
// point to a scope that is never filled in.
constexpr ScopedCommand kScopedCommands[] = {
    {"http", "fetch", 1},
    {"http", "fetch_cancel", 2},
    {"http", "fetch_send", 3},
    {"http", "fetch_read_body", 4},
    {"http", "fetch_cancel_body", 5},
    {"fs", "read_file", 6},
    {"fs", "read_text_file", 7},
    {"fs", "open", 8},
    {"fs", "write", 8},
    {"fs", "write_file", 8},
    {"fs", "exists", 9},
    {"fs", "copy_file", 10},
    {"fs", "read_dir", 11},
    {"fs", "mkdir", 12},
};

// The program's own commands that the pages of each window other than `main` call; `main`
// holds the application's whole page (recording, editor, export, settings) and is granted
// every command. The capture bar lists monitors and windows; every window loads the settings,
// which tell the core the close-to-tray flag. `overlay` calls none.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& window_commands() {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> kCommands = {
      {"capture_toolbar", {"get_monitors", "get_open_windows", "set_close_to_tray"}},
      {"record_controls", {"set_close_to_tray"}},
      {"record_overlay", {"set_close_to_tray"}},
      {"region_overlay", {"set_close_to_tray"}},
  };
  return kCommands;
}

// Gives the id for an exact match of both names, so ("fs", "mkdir") yields 12, while ("window",
// "show") yields nullopt and its entry carries no scope id.
std::optional<std::uint64_t> scope_of(std::string_view plugin, std::string_view command) {
  for (const auto& s : kScopedCommands) {
    if (s.plugin == plugin && s.command == command) return s.scope_id;
  }
  return std::nullopt;
}

}  // namespace

std::string maker_domain() { return LUMAQUILL_MAKER_DOMAIN; }

shell::PermissionTable permission_table() {
  shell::PermissionTable table;
  for (const Grant& g : grants()) {
    for (std::string_view command : g.commands) {
      shell::PermissionEntry entry;
      entry.local = true;
      entry.windows = kWindows;
      entry.scope_id = scope_of(g.plugin, command);
      // The key joins both names, as in "plugin:fs|read_file"; a pair listed twice would simply
      // overwrite its earlier entry.
      table.allowed["plugin:" + std::string(g.plugin) + "|" + std::string(command)] = {entry};
    }
  }

  const shell::Scope maker{{{{"url", "https://" + maker_domain() + "/*"}}}, {}};
  for (std::uint64_t id = 1; id <= 5; ++id) table.command_scopes[id] = maker;
  shell::Scope files;
  files.allow = {{{"path", "**"}}};
  // Each protected pattern becomes a deny entry of its own beside the single "**" allow, and the
  // finished scope is copied to all seven file ids.
  for (const auto& p : platform::protected_path_patterns()) files.deny.push_back({{"path", p}});
  for (std::uint64_t id = 6; id <= 12; ++id) table.command_scopes[id] = files;

  table.global_scopes["fs"] = shell::Scope{};
  // Applies to the plugin as a whole, as its commands have no ids in kScopedCommands.
  table.global_scopes["opener"] = shell::Scope{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
  for (const auto& row : all_commands()) {
    // Every command starts with main, so window_commands() lists only additions. For get_monitors
    // the list becomes main, capture_toolbar; a name there that matches no row grants nothing.
    std::vector<std::string> windows{"main"};
    for (const auto& [window, commands] : window_commands()) {
      for (std::string_view command : commands) {
        if (command == row->name()) windows.emplace_back(window);
      }
    }
    // Puts the names in alphabetical order, as in kWindows: main, capture_toolbar becomes
    // capture_toolbar, main.
    std::sort(windows.begin(), windows.end());
    shell::PermissionEntry entry;
    entry.local = true;
    entry.windows = std::move(windows);
    // The program's own commands are keyed by bare name, without the "plugin:" prefix, which keeps
    // them apart from plugin commands.
    table.allowed[std::string(row->name())] = {entry};
  }
  table.has_app_manifest = true;
  return table;
}

}  // namespace lumaquill
