/*
 * Reads a monitor layout from text and serves it as a fixed monitor layer. The text is split at
 * commas and each item is consumed from the front by small helpers that advance a view only when
 * they match; the first item that fails ends the parse with its message. The finished list, or the
 * error, can then be given to the layer, which answers each call with a copy of it.
 */
#include <charconv>
#include <cstdlib>

#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {
namespace {

// from_chars accepts a minus sign but no plus sign or leading blank, so the "+" separators are
// left to take_char.
bool take_int(std::string_view& s, int& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc{} || end == s.data()) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return true;
}

bool take_char(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

std::variant<Monitor, std::string> parse_one(std::string_view item) {
  const std::string text(item);
  const size_t colon = item.find(':');
  if (colon == std::string_view::npos || colon == 0) return "monitor without a name: " + text;
  Monitor m;
  m.name = std::string(item.substr(0, colon));
  std::string_view rest = item.substr(colon + 1);
  Rect& r = m.bounds;
  if (!take_int(rest, r.width) || !take_char(rest, 'x') || !take_int(rest, r.height) ||
      !take_char(rest, '+') || !take_int(rest, r.x) || !take_char(rest, '+') ||
      !take_int(rest, r.y)) {
    return "monitor not of the form NAME:WxH+X+Y: " + text;
  }
  // An offset such as "+-5" does parse, as -5, and is refused here rather than by the form check
  // above.
  if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0) return "monitor out of range: " + text;
  m.primary = take_char(rest, '*');
  if (take_char(rest, '@')) {
    double scale = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), scale);
    if (ec != std::errc{} || scale <= 0) return "bad scale: " + text;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
    m.scale = scale;
  }
  if (!rest.empty()) return "trailing text in monitor: " + text;
  m.work_area = m.bounds;
  return m;
}

class VirtualMonitorLayer final : public MonitorLayer {
 public:
  explicit VirtualMonitorLayer(MonitorList layout) : layout_(std::move(layout)) {}
  MonitorList monitors() override { return layout_; }

 private:
  MonitorList layout_;
};

}  // namespace

MonitorList parse_virtual_layout(std::string_view spec) {
  std::vector<Monitor> out;
  while (!spec.empty()) {
    const size_t comma = spec.find(',');
    auto one = parse_one(spec.substr(0, comma));
    if (auto* error = std::get_if<std::string>(&one)) return Error{*error};
    out.push_back(std::get<Monitor>(std::move(one)));
    // One comma at the very end leaves an empty rest and is accepted; an empty item between two
    // commas fails for want of a name.
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
  }
  if (out.empty()) return Error{std::string("empty monitor layout")};
  int primaries = 0;
  for (const auto& m : out) primaries += m.primary ? 1 : 0;
  if (primaries > 1) return Error{std::string("more than one primary monitor")};
  if (primaries == 0) out.front().primary = true;
  return out;
}

const Monitor* primary_of(const std::vector<Monitor>& monitors) {
  for (const auto& m : monitors) {
    if (m.primary) return &m;
  }
  // The pointer leads into the caller's vector and is good only while that vector lives unchanged.
  return monitors.empty() ? nullptr : &monitors.front();
}

std::unique_ptr<MonitorLayer> make_virtual_monitor_layer(MonitorList layout) {
  return std::make_unique<VirtualMonitorLayer>(std::move(layout));
}

}  // namespace lumaquill::platform
