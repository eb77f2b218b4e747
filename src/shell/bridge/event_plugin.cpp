/*
 * Serves the pages' event commands: listening, ending a listener, and emitting to all or to one
 * label. Each branch reads and checks its arguments before it touches the app's events, then
 * resolves the call.
 */
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"

namespace lumaquill::shell {
namespace {

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
  // can give for non-ASCII bytes. "app:file/open-1" passes; "a b" and "a.b" do not.
  for (unsigned char c : name) {
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

bool read_event(PluginCall& call, std::string& event) {
  if (!read_arg(call, "event", event)) return false;
  if (!valid_event_name(event)) {
    call.resolver.reject("invalid event name");
    return false;
  }
  return true;
}

// {kind: "Any"} or {kind: "Window", label}.
Result<EventTarget> read_target(const nlohmann::json& t) {
  std::string kind;
  MemberReader members(t);
  if (auto read = members.read("kind", kind).result(); !read) return Error{std::move(read).error()};
  if (kind == "Any") return EventTarget{EventTarget::Kind::Any, {}};
  if (kind != "Window") return Error{"unknown variant `" + kind + "`, expected `Any` or `Window`"};
  // `{kind: "Window", label: "main"}` gives a Window target with the label "main".
  EventTarget target{EventTarget::Kind::Window, {}};
  return members.read("label", target.label).result(target);
}

// Any value; absent is null.
nlohmann::json payload_of(const PluginCall& call) {
  const auto payload = find_arg(call.command, "payload", call.request, false);
  // A failed lookup and a null pointer both give JSON null, so emitting without a payload is
  // allowed.
  return payload && *payload != nullptr ? **payload : nlohmann::json();
}

}  // namespace

bool handle_event_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  std::string event;
  if (c == "listen") {
    std::uint64_t handler = 0;
    std::optional<EventTarget> target;
    // A failed read still returns true, since the command is known; false would make the
    // dispatcher reject it as not found. Without a target, a default EventTarget is used.
    if (!read_event(call, event) || !read_arg(call, "handler", handler) ||
        !read_arg(call, "target", target, read_target)) {
      return true;
    }
    const auto id = call.app.events().listen(event, call.request.window_label,
                                             target.value_or(EventTarget{}), handler);
    // The page passes this id back as `eventId` to unlisten.
    call.resolver.resolve(id);
  } else if (c == "unlisten") {
    std::uint64_t id = 0;
    if (!read_event(call, event) || !read_arg(call, "eventId", id)) return true;
    call.app.events().unlisten(event, id);
    call.resolver.resolve(nullptr);
  } else if (c == "emit") {
    if (!read_event(call, event)) return true;
    call.app.emit_all(event, payload_of(call));
    call.resolver.resolve(nullptr);
  } else if (c == "emit_to") {
    EventTarget target;
    if (!read_event(call, event) || !read_arg(call, "target", target, read_target)) return true;
    const nlohmann::json payload = payload_of(call);
    if (target.kind == EventTarget::Kind::Any) {
      call.app.emit_all(event, payload);
    } else {
      call.app.emit_to(target.label, event, payload);
    }
    call.resolver.resolve(nullptr);
  } else {
    // Nothing has been resolved or rejected at this point, so the dispatcher can still answer the
    // call.
    return false;
  }
  return true;
}

}  // namespace lumaquill::shell
