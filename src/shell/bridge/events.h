#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

// Which views a listener hears: every emit, or only emits aimed at one window.
struct EventTarget {
  enum class Kind { Any, Window };
  Kind kind = Kind::Any;
  std::string label;
};

// Listeners of every web view, keyed by event name. Thread-safe.
class EventHub {
 public:
  struct Delivery {
    std::string webview_label;
    std::uint64_t handler_id;  // the page's callback id
    std::uint64_t event_id;
  };

  std::uint64_t listen(std::string event, std::string webview_label, EventTarget target,
                       std::uint64_t handler_id);
  // False when no such listener exists.
  bool unlisten(std::string_view event, std::uint64_t event_id);
  // A view that navigates or closes loses its listeners.
  void forget_webview(std::string_view webview_label);
  // The listeners an emit reaches: `to_label` empty means every listener; otherwise listeners
  // whose target is that window, or who listen to any target in that window's view.
  std::vector<Delivery> deliveries(std::string_view event, std::string_view to_label = {}) const;

 private:
  struct Listener {
    std::string event;
    std::string webview_label;
    EventTarget target;
    std::uint64_t handler_id;
    std::uint64_t event_id;
  };
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace lumaquill::shell
