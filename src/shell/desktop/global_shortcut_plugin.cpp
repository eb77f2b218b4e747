/*
 * Routes the four shortcut commands to one GlobalShortcuts object kept in the application's state,
 * and sends its key events back to the page callback that was registered. Arguments are read
 * before the object is changed, and its errors become rejections.
 */
#include "platform/input/x11_global_shortcuts.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"

namespace lumaquill::shell {
namespace {

using platform::GlobalShortcuts;

// Made on first use, on the main thread, and kept for the life of the application.
Result<GlobalShortcuts*> shortcuts_of(App& app) {
  if (auto existing = app.state().get<GlobalShortcuts>()) return existing.get();
  auto created = platform::make_x11_global_shortcuts(
      [&app](const std::string& label, std::uint64_t handler, nlohmann::json payload) {
        // The application is captured by reference, so it has to outlive the shortcuts object,
        // which its own state holds.
        app.call_back(label, handler, payload);
      });
  // A failure is not stored, so the next shortcut command tries again.
  if (!created) return Error{std::move(created).error()};
  std::shared_ptr<GlobalShortcuts> owned = *std::move(created);
  app.state().manage(owned, "lumaquill::shell::GlobalShortcuts");
  return owned.get();
}

void answer(PluginCall& call, const Result<void>& done) {
  if (done) {
    call.resolver.resolve(nullptr);
  } else {
    call.resolver.reject(done.error());
  }
}

}  // namespace

bool handle_global_shortcut_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  // Names are checked first, so that a command meant for another handler does not create the
  // shortcuts object.
  if (c != "register" && c != "unregister" && c != "unregister_all" && c != "is_registered") {
    return false;
  }
  auto found = shortcuts_of(call.app);
  if (!found) {
    call.resolver.reject(found.error());
    return true;
  }
  GlobalShortcuts& shortcuts = **found;
  if (c == "register") {
    std::vector<std::string> accelerators;
    std::uint64_t handler = 0;
    if (!read_arg(call, "shortcuts", accelerators) || !read_arg(call, "handler", handler)) {
      return true;
    }
    // The label of the requesting window goes along with the handler, so key events can find their
    // way back to that page.
    answer(call, shortcuts.add(accelerators, call.request.window_label, handler));
  } else if (c == "unregister") {
    std::vector<std::string> accelerators;
    if (!read_arg(call, "shortcuts", accelerators)) return true;
    answer(call, shortcuts.remove(accelerators));
  } else if (c == "unregister_all") {
    shortcuts.remove_all();
    call.resolver.resolve(nullptr);
  } else {
    std::string accelerator;
    if (!read_arg(call, "shortcut", accelerator)) return true;
    // A failed lookup is rejected, which keeps it distinct from a plain false for a shortcut that
    // is not held.
    auto held = shortcuts.holds(accelerator);
    if (!held) {
      call.resolver.reject(held.error());
    } else {
      call.resolver.resolve(*held);
    }
  }
  return true;
}

}  // namespace lumaquill::shell
