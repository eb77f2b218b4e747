/*
 * Turns a recording request into one rectangle in root coordinates, or an error text. The kind
 * picks the path: a screen is looked up by monitor index, an area is parsed and cut to its
 * monitor, and a window is found by its id or title. Sizes are rounded down to even on each path.
 * Numbers in ids go through one strict decimal reader, so all of them follow the same rules on
 * signs and range.
 */
#include "platform/frames/capture_target.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace lumaquill::platform {
namespace {

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Digits after at most one sign ('+', or '-' where signed), the whole text, in range.
template <class T>
std::optional<T> decimal(std::string_view s) {
  // from_chars takes no '+', so one is removed by hand. "+5" gives 5, while "+-5" and "++5" are
  // refused. A lone '-' sign is left to from_chars, which accepts it only for signed types.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty() || s.front() == '+') return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Both tests are needed: ec catches overflow and text without digits, and the end pointer
  // catches leftovers such as "12a".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "1,,3" gives three parts and an empty text gives one. The caller can
// therefore tell a wrong number of commas from a bad value.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Clears the lowest bit: 1081 becomes 1080, and 1 becomes 0, so callers that need a real area must
// check the size afterwards.
int even(std::int64_t v) { return static_cast<int>(v & ~std::int64_t{1}); }

Rect even_size(Rect r) {
  r.width = even(r.width);
  r.height = even(r.height);
  return r;
}

Result<ResolvedTarget> screen(const std::optional<std::string>& id,
                              const std::vector<Monitor>& monitors) {
  const auto index = id ? decimal<std::uint64_t>(*id) : std::nullopt;
  const Monitor* monitor = nullptr;
  // A missing, unreadable or too large index falls through to the primary monitor, unlike an area,
  // where an unknown monitor is an error.
  if (index && *index < monitors.size()) {
    monitor = &monitors[static_cast<std::size_t>(*index)];
  } else {
    monitor = primary_of(monitors);
  }
  if (!monitor) return Error{"No primary monitor found"};
  return ResolvedTarget{.kind = ResolvedTarget::Kind::Monitor, .rect = even_size(monitor->bounds)};
}

Result<ResolvedTarget> area(const std::optional<std::string>& id,
                            const std::vector<Monitor>& monitors) {
  if (!id) return Error{"Area mode requires id parameter"};
  auto parsed = parse_area_id(*id);
  if (!parsed) return Error{parsed.error()};
  if (parsed->monitor >= monitors.size()) {
    return Error{"Monitor index " + std::to_string(parsed->monitor) + " not found"};
  }
  // For a monitor at x 1920 that is 1920 wide, an area with x -100 and width 300 spans 1820 to
  // 2120. Cut to the monitor it runs from 1920 to 2120, 200 wide.
  const Rect& m = monitors[static_cast<std::size_t>(parsed->monitor)].bounds;
  // In 64 bits, then cut to the monitor: only pixels that are there can be recorded.
  const std::int64_t left = std::max<std::int64_t>(m.x, std::int64_t{m.x} + parsed->x);
  const std::int64_t top = std::max<std::int64_t>(m.y, std::int64_t{m.y} + parsed->y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{m.x} + m.width,
                                                    std::int64_t{m.x} + parsed->x + parsed->width);
  const std::int64_t bottom = std::min<std::int64_t>(
      std::int64_t{m.y} + m.height, std::int64_t{m.y} + parsed->y + parsed->height);
  // The parsed size was even already, but cutting at a monitor edge can leave an odd one.
  const int width = even(right - left);
  const int height = even(bottom - top);
  // An area wholly outside its monitor has its right edge at or before its left, or its bottom at
  // or above its top. The size tests catch a strip one pixel thin, which rounds to 0.
  if (right <= left || bottom <= top || width < 2 || height < 2) {
    return Error{"Region dimensions must be positive"};
  }
  return ResolvedTarget{.kind = ResolvedTarget::Kind::Area,
                        .rect = {static_cast<int>(left), static_cast<int>(top), width, height}};
}

// Two passes, so an exact title wins even when a partial match comes earlier: for "bash", a window
// titled "bash" is chosen over "bash - notes" listed before it. The result points into `list`,
// which must outlive it.
const WindowCandidate* by_title(const std::vector<WindowCandidate>& list, const std::string& id) {
  for (const auto& w : list) {
    if (w.shown && w.title && *w.title == id) return &w;
  }
  for (const auto& w : list) {
    if (w.shown && w.title && w.title->find(id) != std::string::npos) return &w;
  }
  return nullptr;
}

// Titles repeat (two terminals named "bash"): a picker's choice is named by its window.
Result<ResolvedTarget> window(const std::optional<std::string>& id, const WindowCandidates& windows,
                              std::optional<std::uint64_t> window_id) {
  // An empty title is in every title: it would record whichever window comes first.
  if (!window_id && (!id || id->empty())) return Error{"Window mode requires id parameter"};
  // Calling an empty std::function would throw, so a missing window source is turned into an
  // ordinary error.
  auto list = windows ? windows() : Result<std::vector<WindowCandidate>>(Error{"no window list"});
  if (!list) return Error{"Window not found: " + list.error()};
  const WindowCandidate* found = nullptr;
  // A given window_id decides alone; if that window is gone there is no second try by title, which
  // might record another window.
  if (window_id) {
    const auto it = std::find_if(list->begin(), list->end(), [&](const WindowCandidate& w) {
      return w.id == *window_id && w.shown;
    });
    if (it == list->end()) return Error{"Window not found: the chosen window is no longer shown"};
    found = &*it;
  } else {
    found = by_title(*list, *id);
    if (!found) return Error{"Window not found: Failed to find a window with the name: " + *id};
  }
  // Used only in the error text; a window chosen by id may come with neither an id text nor a
  // title.
  const std::string name = id && !id->empty() ? *id : found->title.value_or("");
  const Rect rect = even_size(found->rect);
  if (rect.width < 2 || rect.height < 2) {
    return Error{"Window not found: the window \"" + name + "\" has no area to record"};
  }
  return ResolvedTarget{.kind = ResolvedTarget::Kind::Window, .rect = rect, .window = found->id};
}

}  // namespace

Result<AreaId> parse_area_id(const std::string& id) {
  // Splits at the first colon; a further one lands in the region part and fails as a bad number.
  const auto colon = id.find(':');
  if (colon == std::string::npos) {
    return Error{"Invalid area id format, expected 'monitor_id:x,y,w,h'"};
  }
  const auto monitor = decimal<std::uint64_t>(std::string_view(id).substr(0, colon));
  if (!monitor) return Error{"Invalid monitor id"};
  const auto parts = split(std::string_view(id).substr(colon + 1), ',');
  if (parts.size() != 4) return Error{"Invalid region format, expected 'x,y,w,h'"};
  // Values are checked from left to right, so the first bad one names the error. "0: 10,
  // 20,641,480" gives x 10, y 20, width 640 and height 480.
  const auto x = decimal<std::int32_t>(trimmed(parts[0]));
  if (!x) return Error{"Invalid region x coordinate"};
  const auto y = decimal<std::int32_t>(trimmed(parts[1]));
  if (!y) return Error{"Invalid region y coordinate"};
  const auto w = decimal<std::uint32_t>(trimmed(parts[2]));
  if (!w) return Error{"Invalid region width"};
  const auto h = decimal<std::uint32_t>(trimmed(parts[3]));
  if (!h) return Error{"Invalid region height"};
  const std::uint32_t width = *w & ~1u;
  const std::uint32_t height = *h & ~1u;
  // Tested after rounding, so a width or height of 1 is refused like 0.
  if (width == 0 || height == 0) return Error{"Region dimensions must be positive"};
  return AreaId{.monitor = *monitor, .x = *x, .y = *y, .width = width, .height = height};
}

Result<ResolvedTarget> resolve_capture_target(const std::string& kind,
                                              const std::optional<std::string>& id,
                                              const MonitorList& monitors,
                                              const WindowCandidates& windows,
                                              std::optional<std::uint64_t> window_id) {
  // Handled before the monitors are looked at, so a failed monitor list does not stop a window
  // recording.
  if (kind == "window") return window(id, windows, window_id);
  // An unknown kind is reported ahead of a monitor failure, since no monitor list could help it.
  if (kind != "screen" && kind != "area") return Error{"Unknown target mode: " + kind};
  if (!monitors) return Error{"Failed to get monitors: " + monitors.error()};
  return kind == "screen" ? screen(id, *monitors) : area(id, *monitors);
}

}  // namespace lumaquill::platform
