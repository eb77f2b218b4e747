/*
 * Serves listen, unlisten, emit and emit_to on top of the app's event registry and emit functions.
 * Each command reads its event name through read_event before anything else, and a bad name ends
 * the call before any listener or event is touched.
 */
#include "shell/app.h"
#include "shell/plugins/core_plugins.h"
#include "shell/plugins/plugin_args.h"

namespace lumaquill::shell {
namespace {

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  // Letters, digits and - / : _ pass: "user:login/ok" is valid, "a b" and "a.b" are not. The
  // unsigned type matters, since isalnum is undefined for negative values.
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

// False tells the caller to stop and return true: the call was taken, though it failed.
bool read_event(PluginCall& call, std::string& event) {
  if (!read_arg(call, "event", event)) return false;
  if (!valid_event_name(event)) {
    call.resolver.reject("invalid event name");
    return false;
  }
  return true;
}

// A "Window" target needs a text label; without one, or with another kind, there is no target.
std::optional<EventTarget> read_target(const nlohmann::json& t) {
  if (!t.is_object() || !t.contains("kind") || !t["kind"].is_string()) return std::nullopt;
  const std::string kind = t["kind"];
  if (kind == "Any") return EventTarget{EventTarget::Kind::Any, {}};
  if (kind == "Window" && t.contains("label") && t["label"].is_string()) {
    return EventTarget{EventTarget::Kind::Window, t["label"].get<std::string>()};
  }
  return std::nullopt;
}

}  // namespace

bool handle_event_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  std::string event;
  if (c == "listen") {
    std::uint64_t handler = 0;
    if (!read_event(call, event) || !read_arg(call, "handler", handler)) return true;
    // A missing or null target keeps this default; one that is present but malformed is rejected
    // instead of being ignored.
    EventTarget target;
    if (call.args().contains("target") && !call.args()["target"].is_null()) {
      auto parsed = read_target(call.args()["target"]);
      if (!parsed) {
        call.resolver.reject(
            plugin_arg_error(c, "target", "expected {kind: \"Any\" | \"Window\"}"));
        return true;
      }
      target = *parsed;
    }
    // Registered under the calling window's label as well as the target. The id returned is what
    // unlisten expects as "eventId".
    const auto id = call.app.events().listen(event, call.request.window_label, target, handler);
    call.resolver.resolve(id);
  } else if (c == "unlisten") {
    std::uint64_t id = 0;
    if (!read_event(call, event) || !read_arg(call, "eventId", id)) return true;
    call.app.events().unlisten(event, id);
    call.resolver.resolve(nullptr);
  } else if (c == "emit") {
    if (!read_event(call, event)) return true;
    // An event without a payload is sent with null.
    call.app.emit_all(event, call.args().value("payload", nlohmann::json()));
    call.resolver.resolve(nullptr);
  } else if (c == "emit_to") {
    if (!read_event(call, event)) return true;
    // A missing target turns into null, which read_target refuses, so emit_to needs a target where
    // listen does not.
    auto target = read_target(call.args().value("target", nlohmann::json()));
    if (!target) {
      call.resolver.reject(plugin_arg_error(c, "target", "missing required key"));
      return true;
    }
    const nlohmann::json payload = call.args().value("payload", nlohmann::json());
    // "Any" has no label to send to and goes the same way as a plain emit.
    if (target->kind == EventTarget::Kind::Any) {
      call.app.emit_all(event, payload);
    } else {
      call.app.emit_to(target->label, event, payload);
    }
    call.resolver.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
