/*
 * Decides whether a command call may run and which scopes then bind it. RuntimeAuthority::check
 * tries the deny entries first, then gathers the scopes of every allow entry that fits the caller.
 * The ResolvedAccess it returns points into the authority's own table, so it must not outlive the
 * authority. Its allowed and denied methods copy the matching values out of those scopes.
 */
#include "shell/bridge/permissions.h"

#include <fnmatch.h>

namespace lumaquill::shell {
namespace {

bool matches_any(const std::vector<std::string>& patterns, std::string_view label) {
  // fnmatch needs terminated text, which a string_view doesn't promise. With no flags, `*` also
  // matches slashes and leading dots; an empty pattern list matches nothing.
  const std::string text(label);
  for (const auto& p : patterns) {
    if (fnmatch(p.c_str(), text.c_str(), 0) == 0) return true;
  }
  return false;
}

std::vector<std::string> values_of(const std::vector<const Scope*>& scopes, const Scope* global,
                                   std::string_view key, bool allow) {
  std::vector<std::string> out;
  auto take = [&](const Scope* s) {
    if (s == nullptr) return;
    for (const auto& v : allow ? s->allow : s->deny) {
      // The order matters: operator[] on a const object requires the key to exist, so contains is
      // asked first. Values of another shape are skipped.
      if (v.is_object() && v.contains(key) && v[std::string(key)].is_string()) {
        out.push_back(v[std::string(key)].get<std::string>());
      }
    }
  };
  for (const Scope* s : scopes) take(s);
  take(global);
  return out;
}

}  // namespace

std::vector<std::string> ResolvedAccess::allowed(std::string_view key) const {
  return values_of(command_scopes, global_scope, key, true);
}

std::vector<std::string> ResolvedAccess::denied(std::string_view key) const {
  return values_of(command_scopes, global_scope, key, false);
}

std::optional<PluginCommandName> split_plugin_command(std::string_view full_name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!full_name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = full_name.substr(kPrefix.size());
  // The first bar splits the name: "plugin:a|b|c" gives "a" and "b|c". Both parts are views into
  // `full_name` and live no longer than its text.
  const size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

RuntimeAuthority::RuntimeAuthority(PermissionTable table) : table_(std::move(table)) {}

Result<ResolvedAccess> RuntimeAuthority::check(std::string_view full_name,
                                               std::string_view window_label,
                                               std::string_view webview_label, bool local) const {
  std::lock_guard lock(mutex_);
  const Error refusal{"Command " + std::string(full_name) + " not allowed by ACL"};
  auto selects = [&](const PermissionEntry& e) {
    // An entry fits only calls of its own kind, local or not, and then a match on either the view
    // or the window is enough.
    return e.local == local &&
           (matches_any(e.webviews, webview_label) || matches_any(e.windows, window_label));
  };
  if (auto denied = table_.denied.find(full_name); denied != table_.denied.end()) {
    for (const auto& e : denied->second) {
      if (selects(e)) return refusal;
    }
  }
  auto allowed = table_.allowed.find(full_name);
  if (allowed == table_.allowed.end()) return refusal;
  ResolvedAccess access;
  bool any = false;
  // The loop doesn't stop at the first match, since later entries may add scopes of their own.
  for (const auto& e : allowed->second) {
    if (!selects(e)) continue;
    any = true;
    if (e.scope_id) {
      if (auto s = table_.command_scopes.find(*e.scope_id); s != table_.command_scopes.end()) {
        access.command_scopes.push_back(&s->second);
      }
    }
  }
  if (!any) return refusal;
  // An application command has no plugin prefix, so its global scope stays null.
  if (auto name = split_plugin_command(full_name)) {
    if (auto g = table_.global_scopes.find(name->plugin); g != table_.global_scopes.end()) {
      access.global_scope = &g->second;
    }
  }
  return access;
}

Result<void> RuntimeAuthority::check_app_command(std::string_view name,
                                                 std::string_view window_label,
                                                 std::string_view webview_label, bool local) const {
  if (!table_.has_app_manifest || !table_.allowed.contains(name)) return Ok{};
  // check takes the mutex itself, and std::mutex can't be locked twice by one thread, so this
  // method must not hold it here.
  auto checked = check(name, window_label, webview_label, local);
  if (!checked) return Error{std::move(checked).error()};
  return Ok{};
}

}  // namespace lumaquill::shell
