/*
 * Answers page requests to open a URL or reveal files, turning each outcome into a resolve or
 * reject of the call. The URL path checks the given scope before launching, and the shell plugin
 * shares it under another argument name. Revealing answers later, through a callback.
 */
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/desktop/opener.h"
#include "shell/desktop/url_open.h"
#include "shell/files/path_ops.h"

namespace lumaquill::shell {

void open_url_in_scope(PluginCall& call, const char* key, const std::vector<std::string>& allow,
                       const std::vector<std::string>& deny) {
  std::string url;
  if (!read_arg(call, key, url)) return;
  // Naming the program to open with would let a page start any program.
  const auto with = find_arg(call.command, "with", call.request, false);
  // An explicit null counts as not given.
  if (with && *with != nullptr && !(*with)->is_null()) {
    call.resolver.reject("opening with a chosen program is not supported");
    return;
  }
  if (!url_allowed(url, allow, deny)) {
    call.resolver.reject(url_refusal(url));
    return;
  }
  if (auto opened = open_url_with_desktop(url); !opened) {
    call.resolver.reject("failed to open " + url + ": " + opened.error());
    return;
  }
  call.resolver.resolve(nullptr);
}

// False means the command belongs to someone else; true means it was taken, even if it failed.
bool handle_opener_plugin(PluginCall& call) {
  if (call.command == "open_url") {
    open_url_in_scope(call, "url", call.access.allowed("url"), call.access.denied("url"));
    return true;
  }
  if (call.command != "reveal_item_in_dir") return false;
  std::vector<std::string> given;
  std::optional<std::vector<std::string>> paths;
  // "paths" wins when present; "path" is read only without it.
  if (!read_arg(call, "paths", paths)) return true;
  if (paths) {
    given = std::move(*paths);
  } else {
    std::string path;
    if (!read_arg(call, "path", path)) return true;
    given.push_back(std::move(path));
  }
  std::vector<std::filesystem::path> items;
  for (const std::string& p : given) {
    // One relative path refuses the whole call before anything is shown.
    if (!p.starts_with('/')) {
      call.resolver.reject("path must be absolute: " + p);
      return true;
    }
    items.emplace_back(normalize_path(p));
  }
  // The resolver is captured by value because the answer may come after `call` is gone.
  reveal_items_with_desktop(items, [resolver = call.resolver](Result<void> revealed) {
    if (revealed) {
      resolver.resolve(nullptr);
    } else {
      resolver.reject("failed to reveal: " + revealed.error());
    }
  });
  return true;
}

}  // namespace lumaquill::shell
