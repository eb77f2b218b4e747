/*
 * Writes a recording's input events as indented JSON, in pieces that can be written one after
 * another. The order is tracking_file_head, then a separator and a text for each event, then
 * tracking_file_tail; only joined in that order do they form a valid document. tracking_file_text
 * does this in memory for a complete list.
 */
#include "tracking/tracking_file.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <type_traits>

namespace lumaquill::tracking {
namespace {

using platform::ButtonChange;
using platform::KeyChange;
using platform::PointerMove;
using platform::WheelTurn;

// Standard JSON escaping; bytes that are not UTF-8 become U+FFFD so the file always reads back.
std::string json_string(const std::string& text) {
  // The -1 keeps the result on one line, and false leaves non-ASCII characters as UTF-8 rather
  // than escaping them.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Shortest text that reads back to the same double; whole values keep ".0" (640.0).
std::string json_number(double value) {
  // JSON has no number for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  // 640 comes out as "640" and becomes "640.0"; "0.5" and "1e+30" contain other characters and
  // stay as they are.
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

// One member line of an event: six spaces, key, colon and value; a comma unless it is the last.
class EventMembers {
 public:
  // Both arguments go in unescaped: `value` must already be JSON text, so strings pass through
  // json_string first.
  void add(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_ += ",\n";
    text_ += "      \"";
    text_ += key;
    text_ += "\": ";
    text_ += value;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Items sit eight spaces in and the closing bracket six, level with the member that holds the
// array.
std::string strings_array(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  std::string text = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ",\n";
    text += "        " + json_string(items[i]);
  }
  return text + "\n      ]";
}

// Members appear in the order they are added. A new kind in the variant stops the build at the
// static_assert until it has a branch here.
void add_kind(EventMembers& members, const platform::InputEvent& kind) {
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, PointerMove>) {
          members.add("type", "\"move\"");
          members.add("x", json_number(e.x));
          members.add("y", json_number(e.y));
          if (e.cursor_style) members.add("cursorStyle", json_string(*e.cursor_style));
        } else if constexpr (std::is_same_v<T, ButtonChange>) {
          members.add("type", "\"click\"");
          members.add("button", json_string(e.button));
          members.add("pressed", json_bool(e.pressed));
        } else if constexpr (std::is_same_v<T, WheelTurn>) {
          members.add("type", "\"scroll\"");
          members.add("dx", std::to_string(e.dx));
          members.add("dy", std::to_string(e.dy));
        } else {
          static_assert(std::is_same_v<T, KeyChange>);
          members.add("type", "\"key\"");
          members.add("key", json_string(e.key));
          members.add("pressed", json_bool(e.pressed));
          members.add("modifiers", strings_array(e.modifiers));
        }
      },
      kind);
}

}  // namespace

// Without a context the key is still written, as null. The text stops before the array's bracket,
// which the first separator or the tail supplies.
std::string tracking_file_head(const std::optional<platform::CaptureContext>& context) {
  std::string text = "{\n  \"captureContext\": ";
  if (context) {
    text += "{\n    \"offsetX\": " + std::to_string(context->offset_x) +
            ",\n    \"offsetY\": " + std::to_string(context->offset_y) +
            ",\n    \"width\": " + std::to_string(context->width) +
            ",\n    \"height\": " + std::to_string(context->height) + "\n  }";
  } else {
    text += "null";
  }
  return text + ",\n  \"events\": ";
}

std::string_view tracking_event_separator(bool first) { return first ? "[\n" : ",\n"; }

// Ends without a newline, as the next separator or the tail brings its own.
std::string tracking_event_text(const TrackingEvent& event) {
  EventMembers members;
  members.add("timestamp", std::to_string(event.timestamp));
  add_kind(members, event.kind);
  return "    {\n" + members.take() + "\n    }";
}

// `any_events` must say whether a separator was written: if so, the array it opened is closed
// here; if not, the whole empty array is added.
std::string_view tracking_file_tail(bool any_events) { return any_events ? "\n  ]\n}" : "[]\n}"; }

std::string tracking_file_text(const std::optional<platform::CaptureContext>& context,
                               const std::vector<TrackingEvent>& events) {
  std::string text = tracking_file_head(context);
  for (std::size_t i = 0; i < events.size(); ++i) {
    text += tracking_event_separator(i == 0);
    text += tracking_event_text(events[i]);
  }
  text += tracking_file_tail(!events.empty());
  return text;
}

}  // namespace lumaquill::tracking
