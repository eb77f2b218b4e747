/*
 * Answers two commands from a page: one makes a window from JSON options, the other lists the open
 * windows. For a new window, spec_from_options() gives either a WindowSpec or an error text, and a
 * window is created only from a spec whose label and URL both passed their checks. A handled
 * command is resolved or rejected before true is returned; an unknown one gets false and no
 * answer.
 */
#include "shell/app.h"
#include "shell/plugins/core_plugins.h"
#include "shell/plugins/plugin_args.h"

namespace lumaquill::shell {
namespace {

bool valid_label(const std::string& label) {
  if (label.empty()) return false;
  // Read as unsigned because std::isalnum is undefined for negative values, which a plain char may
  // hold for non-ASCII bytes.
  for (unsigned char c : label) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// Run-time windows load pages of the app only: a URL with a scheme of its own is refused.
bool is_app_relative(const std::string& url) {
  // A colon marks a scheme only when it comes before the first "/", "?" or "#": "mailto:x" is
  // refused, while "page.html?t=1:2" passes.
  const size_t colon = url.find(':');
  const size_t stop = url.find_first_of("/?#");
  return colon == std::string::npos || (stop != std::string::npos && stop < colon);
}

std::variant<WindowSpec, std::string> spec_from_options(const nlohmann::json& o) {
  if (!o.is_object()) return std::string("options must be an object");
  WindowSpec spec;
  try {
    // The label is the one option without a default: at() throws when it is missing, and the catch
    // below turns that into the error text.
    spec.label = o.at("label").get<std::string>();
    spec.url = o.value("url", std::string("index.html"));
    spec.title = o.value("title", std::string("Lumaquill"));
    // For these four numbers null means the same as absent and leaves the field of WindowSpec as
    // it was. The options read with value() differ: a null there is a type error.
    if (o.contains("width") && !o["width"].is_null()) spec.width = o["width"].get<double>();
    if (o.contains("height") && !o["height"].is_null()) spec.height = o["height"].get<double>();
    if (o.contains("x") && !o["x"].is_null()) spec.x = o["x"].get<double>();
    if (o.contains("y") && !o["y"].is_null()) spec.y = o["y"].get<double>();
    spec.decorations = o.value("decorations", true);
    spec.transparent = o.value("transparent", false);
    spec.always_on_top = o.value("alwaysOnTop", false);
    spec.skip_taskbar = o.value("skipTaskbar", false);
    spec.resizable = o.value("resizable", true);
    spec.visible = o.value("visible", true);
    spec.shadow = o.value("shadow", true);
    spec.focus = o.value("focus", true);
    spec.maximized = o.value("maximized", false);
    spec.center = o.value("center", false);
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
  if (!valid_label(spec.label)) return "invalid window label `" + spec.label + "`";
  if (!is_app_relative(spec.url)) return "only pages of the app may be opened: " + spec.url;
  return spec;
}

}  // namespace

bool handle_webview_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  if (c == "create_webview_window") {
    auto spec = spec_from_options(call.args().value("options", nlohmann::json()));
    if (auto* error = std::get_if<std::string>(&spec)) {
      call.resolver.reject(plugin_arg_error(c, "options", *error));
      return true;
    }
    std::string error;
    if (call.app.create_window(std::get<WindowSpec>(std::move(spec)), &error) == nullptr) {
      call.resolver.reject(error);
    } else {
      call.resolver.resolve(nullptr);
    }
  } else if (c == "get_all_webviews") {
    nlohmann::json out = nlohmann::json::array();
    for (Window* w : call.app.windows()) {
      // A window is reported as a single webview, so both labels are the same.
      out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    }
    call.resolver.resolve(out);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
