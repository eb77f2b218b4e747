/*
 * Produces the script that gives a page its view labels and a registry of numbered callbacks, by
 * filling two placeholders in a fixed template. The bridge object is frozen and its window
 * property cannot be redefined. A callback registered with `once` is removed before it runs, so it
 * is already gone if it throws or is delivered to again.
 */
#include "shell/bootstrap_script.h"

#include <nlohmann/json.hpp>

namespace lumaquill::shell {
namespace {

constexpr const char* kTemplate = R"JS((() => {
  // Only pages of the app origin talk to the core.
  if (location.protocol !== "lumaquill:") return;
  const metadata = Object.freeze({
    window: Object.freeze({ label: __WINDOW__ }),
    webview: Object.freeze({ label: __WEBVIEW__, windowLabel: __WINDOW__ }),
  });
  const callbacks = new Map();
  let nextCallback = 1;
  const bridge = {
    metadata,
    callback(fn, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once });
      return id;
    },
    uncallback(id) {
      callbacks.delete(id);
    },
    _cb(id, payload) {
      const entry = callbacks.get(id);
      if (!entry) return;
      if (entry.once) callbacks.delete(id);
      entry.fn(payload);
    },
  };
  Object.defineProperty(window, "__LQ_BRIDGE__", {
    value: Object.freeze(bridge),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
)JS";

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a value that contains the placeholder is not
  // expanded again.
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string bootstrap_script(const std::string& window_label, const std::string& webview_label) {
  std::string script = kTemplate;
  // dump() adds the quotes and escapes, which is why the template has none around its
  // placeholders.
  replace_all(script, "__WINDOW__", nlohmann::json(window_label).dump());
  replace_all(script, "__WEBVIEW__", nlohmann::json(webview_label).dump());
  return script;
}

}  // namespace lumaquill::shell
