/*
 * Turns a dialog command into a file or message dialog. The options are gathered and checked
 * first; then either a scripted answer settles the call at once, or a dialog is shown and its
 * callback resolves the call.
 */
#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/dialogs.h"
#include "shell/plugins/core_plugins.h"
#include "shell/plugins/plugin_args.h"
#include "shell/test_env.h"

namespace lumaquill::shell {

bool handle_dialog_plugin(PluginCall& call) {
  const auto kind = dialog_kind(call.command);
  if (!kind) return false;
  const bool file = *kind == DialogKind::Open || *kind == DialogKind::Save;
  const nlohmann::json& args = call.args();
  nlohmann::json options = nlohmann::json::object();
  if (file) {
    // Missing or null options leave the empty object; any other value that is not an object is
    // rejected.
    if (args.is_object() && args.contains("options") && !args["options"].is_null()) {
      if (!args["options"].is_object()) {
        call.resolver.reject(plugin_arg_error(call.command, "options", "expected an object"));
        return true;
      }
      options = args["options"];
    }
  } else {
    std::string message;
    if (!read_arg(call, "message", message)) return true;
    // Message dialogs carry their options beside "message", so the whole argument object is passed
    // on.
    options = args;
  }

  // Test hook: answers come from a file instead of a window that would wait for a person.
  if (auto answers = test_env("LQ_TEST_DIALOG_ANSWERS")) {
    auto answer = take_scripted_answer(*answers, *kind, options);
    if (auto* error = std::get_if<std::string>(&answer)) {
      call.resolver.reject(*error);
    } else {
      call.resolver.resolve(std::get<nlohmann::json>(std::move(answer)));
    }
    return true;
  }

  // Without a calling web view the dialog has no parent window.
  GtkWindow* parent = call.caller != nullptr ? GTK_WINDOW(call.caller->gtk_window()) : nullptr;
  // The callback keeps its own copy, so it does not depend on `call` still existing.
  InvokeResolver resolver = call.resolver;
  auto done = [resolver](nlohmann::json answer) { resolver.resolve(std::move(answer)); };
  if (file) {
    show_file_dialog(*kind, options, parent, std::move(done));
  } else {
    show_message_dialog(*kind, options, parent, std::move(done));
  }
  return true;
}

}  // namespace lumaquill::shell
