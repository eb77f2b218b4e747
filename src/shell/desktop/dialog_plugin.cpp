/*
 * Checks the arguments of the dialog commands and starts the matching dialog, answering through
 * the call's resolver. File dialogs take their settings from an "options" argument, while message
 * boxes use the command's arguments directly; either way one JSON value is checked here and read
 * again by the dialog code. The answer comes at once from a scripted file when the test variable
 * is set, and otherwise from a callback that the dialog runs later.
 */
#include <gtk/gtk.h>

#include "base/test_env.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/desktop/dialogs.h"

namespace lumaquill::shell {
namespace {

// [{name, extensions: [..]}, ...]
Result<nlohmann::json> check_filters(const nlohmann::json& value) {
  if (!is_sequence(value)) return Error{invalid_type(value, "a sequence")};
  // The locals only serve to have the member types checked; the caller gets the original JSON
  // back.
  auto checked = for_each_element(value, [](const nlohmann::json& filter, std::size_t) {
    std::string name;
    std::vector<std::string> extensions;
    return MemberReader(filter).read("name", name).read("extensions", extensions).result();
  });
  if (!checked) return Error{std::move(checked).error()};
  return value;
}

// {title?, directory?, multiple?, defaultPath?, filters?}: checked here, read by the dialog.
Result<nlohmann::json> check_file_options(const nlohmann::json& value) {
  std::optional<std::string> title, default_path;
  std::optional<bool> directory, multiple;
  std::optional<nlohmann::json> filters;
  MemberReader members(value);
  members.read("title", title)
      .read("directory", directory)
      .read("multiple", multiple)
      .read("defaultPath", default_path)
      .read("filters", filters, check_filters);
  return members.result(value);
}

// A preset name ("OkCancel", ...) or {ok?, cancel?, yes?, no?} labels.
Result<nlohmann::json> check_buttons(const nlohmann::json& value) {
  // Any text passes here: dialog_buttons shows a lone "Ok" for a preset it does not know.
  if (value.is_string()) return value;
  if (!value.is_object()) return Error{invalid_type(value, "a string or a map")};
  std::optional<std::string> label;
  MemberReader members(value);
  // One variable can take all four labels in turn, since only their types matter here.
  for (const char* key : {"ok", "cancel", "yes", "no"}) members.read(key, label);
  return members.result(value);
}

// {message, title?, kind?, okLabel?, cancelLabel?, buttons?}: checked here, read by the dialog.
bool check_message_args(PluginCall& call) {
  std::string message;
  std::optional<std::string> title, kind, ok_label, cancel_label;
  std::optional<nlohmann::json> buttons;
  return read_arg(call, "message", message) && read_arg(call, "title", title) &&
         read_arg(call, "kind", kind) && read_arg(call, "okLabel", ok_label) &&
         read_arg(call, "cancelLabel", cancel_label) &&
         read_arg(call, "buttons", buttons, check_buttons);
}

}  // namespace

bool handle_dialog_plugin(PluginCall& call) {
  const auto kind = dialog_kind(call.command);
  if (!kind) return false;
  const bool file = *kind == DialogKind::Open || *kind == DialogKind::Save;
  nlohmann::json options = nlohmann::json::object();
  if (file) {
    std::optional<nlohmann::json> given;
    if (!read_arg(call, "options", given, check_file_options)) return true;
    // Without an "options" argument the empty object stays, and the dialog uses its defaults.
    if (given) options = std::move(*given);
  } else {
    if (!check_message_args(call)) return true;
    options = call.args();
  }

  // Test hook: answers come from a file instead of a window that would wait for a person.
  if (auto answers = test_env("LQ_TEST_DIALOG_ANSWERS")) {
    auto answer = take_scripted_answer(*answers, *kind, options);
    if (!answer) {
      call.resolver.reject(answer.error());
    } else {
      call.resolver.resolve(*std::move(answer));
    }
    return true;
  }

  GtkWindow* parent = call.caller != nullptr ? GTK_WINDOW(call.caller->gtk_window()) : nullptr;
  // The resolver is copied into the callback because the dialog answers after this function has
  // returned, when the reference to the call can no longer be relied on.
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
