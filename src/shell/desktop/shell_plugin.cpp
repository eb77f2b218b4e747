#include "shell/bridge/core_plugins.h"
#include "shell/core/app.h"
#include "shell/desktop/url_open.h"

namespace lumaquill::shell {
namespace {

std::vector<std::string> urls(const std::vector<nlohmann::json>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) {
    if (v.is_object() && v.contains("url") && v["url"].is_string()) {
      out.push_back(v["url"].get<std::string>());
    }
  }
  return out;
}

}  // namespace

// The table grants shell open without a scope; it would then open anything, a file or a
// program included. It is held to the opener's scope instead: web, mail and phone links.
bool handle_shell_plugin(PluginCall& call) {
  if (call.command != "open") return false;
  const auto& globals = call.app.authority().table().global_scopes;
  const auto opener = globals.find("opener");
  if (opener == globals.end()) {
    open_url_in_scope(call, "path", {}, {});
  } else {
    open_url_in_scope(call, "path", urls(opener->second.allow), urls(opener->second.deny));
  }
  return true;
}

}  // namespace lumaquill::shell
