/*
 * Keeps a map from window label to last known placement, loaded from a JSON file on construction
 * and written back on save. Restoring reads from that map and applies the parts chosen by the
 * flags given at construction, while saving takes its own flags and refreshes the map from the
 * open windows first. Excluded labels are skipped in both directions.
 */
#include "shell/core/window_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "base/bounded_json.h"
#include "platform/files/regular_file.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"

namespace lumaquill::shell {
namespace {

// A few windows' places: anything larger is not this program's file.
constexpr JsonBounds kStateBounds{.max_bytes = 1 << 20, .max_values = 100'000};

}  // namespace

WindowStateStore::WindowStateStore(std::filesystem::path file, unsigned flags,
                                   std::vector<std::string> excluded)
    : file_(std::move(file)), flags_(flags), excluded_(std::move(excluded)) {
  // If nothing can be read, the map stays empty and restore leaves windows as they are.
  if (auto text = platform::read_regular_file<std::string>(file_, kStateBounds.max_bytes)) {
    saved_ = parse(*text);
  }
}

bool WindowStateStore::tracks(const std::string& label) const {
  return std::find(excluded_.begin(), excluded_.end(), label) == excluded_.end();
}

std::map<std::string, WindowStateStore::Saved> WindowStateStore::parse(const std::string& text) {
  std::map<std::string, Saved> out;
  const auto doc = parse_bounded_json(text, kStateBounds);
  if (!doc || !doc->is_object()) return out;  // a damaged file is ignored, as if there were none
  for (const auto& [label, v] : doc->items()) {
    if (!v.is_object()) continue;
    // Caught per entry, so a missing or wrongly typed member drops that window alone and the
    // others survive. Only "maximized" may be absent; it then counts as false.
    try {
      Saved s{v.at("x").get<int>(), v.at("y").get<int>(), v.at("width").get<int>(),
              v.at("height").get<int>(), v.value("maximized", false)};
      if (s.width > 0 && s.height > 0) out[label] = s;
    } catch (const nlohmann::json::exception&) {
    }
  }
  return out;
}

std::string WindowStateStore::serialize(const std::map<std::string, Saved>& windows) {
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [label, s] : windows) {
    doc[label] = {{"x", s.x},
                  {"y", s.y},
                  {"width", s.width},
                  {"height", s.height},
                  {"maximized", s.maximized}};
  }
  return doc.dump(2) + "\n";
}

void WindowStateStore::restore(Window& window) const {
  if (!tracks(window.label())) return;
  auto it = saved_.find(window.label());
  if (it == saved_.end()) return;
  const Saved& s = it->second;
  // Maximising comes last, so the size and position are requested for the window's normal state
  // beforehand.
  if (flags_ & kSize) window.set_size(s.width, s.height);
  if (flags_ & kPosition) window.set_position(s.x, s.y);
  if ((flags_ & kMaximized) && s.maximized) window.maximize();
}

Result<void> WindowStateStore::save(App& app, unsigned flags) {
  for (Window* w : app.windows()) {
    if (!tracks(w->label())) continue;
    const WindowGeometry g = w->normal_geometry();
    // Starts from the earlier entry so that parts not named in the flags keep their saved values:
    // with kMaximized alone, an old x of 10 stays 10. A window seen for the first time takes its
    // full geometry instead.
    Saved s = saved_.count(w->label()) ? saved_[w->label()] : Saved{g.x, g.y, g.width, g.height};
    if (flags & kPosition) {
      s.x = g.x;
      s.y = g.y;
    }
    if (flags & kSize) {
      s.width = g.width;
      s.height = g.height;
    }
    if (flags & kMaximized) s.maximized = w->is_maximized();
    saved_[w->label()] = s;
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Written beside and renamed, so a crash mid-write keeps the previous state.
  const auto temp = file_.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    // Writes the whole map, so windows that aren't open now keep their entries.
    out << serialize(saved_);
    if (!out) return Error{"cannot write " + temp};
  }
  std::filesystem::rename(temp, file_, ec);
  if (ec) return Error{ec.message()};
  return Ok{};
}

}  // namespace lumaquill::shell
