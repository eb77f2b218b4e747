/*
 * Answers two page commands: one opens a window at run time, the other lists the open windows. For
 * the first, `read_spec` turns the JSON options into a checked `WindowSpec`, which then moves into
 * the app. The handler's return value says only whether the command was one of these two; success
 * or failure of the work goes through the call's resolver.
 */
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"

namespace lumaquill::shell {
namespace {

bool valid_label(const std::string& label) {
  if (label.empty()) return false;
  // Read as unsigned char because `std::isalnum` is undefined for negative values other than EOF.
  for (unsigned char c : label) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// Run-time windows load pages of the app only: a URL with a scheme of its own is refused.
bool is_app_relative(const std::string& url) {
  const size_t colon = url.find(':');
  const size_t stop = url.find_first_of("/?#");
  return colon == std::string::npos || (stop != std::string::npos && stop < colon);
}

// {label, url?, title?, width?, height?, x?, y?, and the flags}; the defaults of a run-time window.
Result<WindowSpec> read_spec(const nlohmann::json& o) {
  WindowSpec spec;
  spec.url = "index.html";
  spec.title = "Lumaquill";
  MemberReader members(o);
  members.read("label", spec.label)
      .keep("url", spec.url)
      .keep("title", spec.title)
      .keep("width", spec.width)
      .keep("height", spec.height)
      .read("x", spec.x)
      .read("y", spec.y)
      .keep("decorations", spec.decorations)
      .keep("transparent", spec.transparent)
      .keep("alwaysOnTop", spec.always_on_top)
      .keep("skipTaskbar", spec.skip_taskbar)
      .keep("resizable", spec.resizable)
      .keep("visible", spec.visible)
      .keep("shadow", spec.shadow)
      .keep("focus", spec.focus)
      .keep("maximized", spec.maximized)
      .keep("center", spec.center);
  // The chained reads share this one result, so it is tested before the label and URL are judged.
  if (auto read = members.result(); !read) return Error{std::move(read).error()};
  if (!valid_label(spec.label)) return Error{"invalid window label `" + spec.label + "`"};
  if (!is_app_relative(spec.url)) {
    return Error{"only pages of the app may be opened: " + spec.url};
  }
  return spec;
}

}  // namespace

bool handle_webview_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  if (c == "create_webview_window") {
    WindowSpec spec;
    // Still true when the options cannot be read, since the command itself was recognised.
    if (!read_arg(call, "options", spec, read_spec)) return true;
    if (auto created = call.app.create_window(std::move(spec)); !created) {
      call.resolver.reject(created.error());
    } else {
      call.resolver.resolve(nullptr);
    }
  } else if (c == "get_all_webviews") {
    nlohmann::json out = nlohmann::json::array();
    for (Window* w : call.app.windows()) {
      // Both names are the same because a window holds exactly one view, known by the window's
      // label.
      out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    }
    call.resolver.resolve(out);
  } else {
    // The resolver is untouched on this path, leaving the call open for the caller.
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
