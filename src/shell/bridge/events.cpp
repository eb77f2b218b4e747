/*
 * Keeps listeners in one vector in order of registration and picks, for each emit, the ones it
 * reaches. The id that listen gives out is what unlisten takes back. All four methods hold the
 * same mutex throughout, and deliveries returns copies, so its result stays usable after the lock
 * is gone.
 */
#include "shell/bridge/events.h"

#include <algorithm>

namespace lumaquill::shell {

std::uint64_t EventHub::listen(std::string event, std::string webview_label, EventTarget target,
                               std::uint64_t handler_id) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_.push_back(
      {std::move(event), std::move(webview_label), std::move(target), handler_id, id});
  return id;
}

bool EventHub::unlisten(std::string_view event, std::uint64_t event_id) {
  std::lock_guard lock(mutex_);
  // Both must match: a known id under another event's name removes nothing and gives false.
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    return l.event_id == event_id && l.event == event;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void EventHub::forget_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  // Goes by the view a listener lives in, not by its target, so listeners elsewhere that aim at
  // this label stay.
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::vector<EventHub::Delivery> EventHub::deliveries(std::string_view event,
                                                     std::string_view to_label) const {
  std::lock_guard lock(mutex_);
  std::vector<Delivery> out;
  for (const Listener& l : listeners_) {
    if (l.event != event) continue;
    // With `to_label` "main", a Window target "main" passes from whichever view it was registered
    // in, an Any target only from the view "main".
    if (!to_label.empty()) {
      const bool aimed = l.target.kind == EventTarget::Kind::Window && l.target.label == to_label;
      const bool any_in_view =
          l.target.kind == EventTarget::Kind::Any && l.webview_label == to_label;
      if (!aimed && !any_in_view) continue;
    }
    out.push_back({l.webview_label, l.handler_id, l.event_id});
  }
  return out;
}

}  // namespace lumaquill::shell
