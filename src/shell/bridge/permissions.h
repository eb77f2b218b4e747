#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

// One grant of a plugin command: which pages may call it and under which scope.
struct PermissionEntry {
  bool local = true;                 // pages of the app's own content
  std::vector<std::string> windows;  // glob patterns over window labels
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;
};

// Allow and deny values, each an object such as {"path": "..."} or {"url": "..."}.
struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PermissionTable {
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<PermissionEntry>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;
  bool has_app_manifest = false;
};

// The scopes that hold for an admitted call.
struct ResolvedAccess {
  std::vector<const Scope*> command_scopes;
  const Scope* global_scope = nullptr;  // the plugin's, if any

  // Values under `key` ("path" or "url") of every allow and deny list that applies.
  std::vector<std::string> allowed(std::string_view key) const;
  std::vector<std::string> denied(std::string_view key) const;
};

// Checks plugin-command calls against the table; one check at a time.
class RuntimeAuthority {
 public:
  RuntimeAuthority() = default;
  explicit RuntimeAuthority(PermissionTable table);

  // `full_name` is "plugin:<plugin>|<command>". The error text when refused.
  Result<ResolvedAccess> check(std::string_view full_name, std::string_view window_label,
                               std::string_view webview_label, bool local = true) const;
  // A command of the application's own: with an application manifest, a name the table grants
  // is held to its windows as a plugin command is; a name it does not know goes on unchecked
  // (the command handler refuses what it does not know).
  Result<void> check_app_command(std::string_view name, std::string_view window_label,
                                 std::string_view webview_label, bool local = true) const;
  const PermissionTable& table() const { return table_; }

 private:
  PermissionTable table_;
  mutable std::mutex mutex_;
};

// Splits "plugin:name|command"; nothing when the name is not of that form.
struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name);

}  // namespace lumaquill::shell
