#include "tracking/tracking_recovery.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "tracking/tracking_file.h"

namespace lumaquill::tracking {
namespace {

constexpr std::string_view kEventsKey = "\"events\": ";
// Each event object ends with its closing brace on a line of its own, indented by four; the
// lists inside events close deeper, so this marks the end of a whole event.
constexpr std::string_view kEventEnd = "\n    }";
constexpr std::string_view kStart = "{\n  \"captureContext\": ";
constexpr std::string_view kPart = ".part";

std::optional<std::string> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> whole_tracking_text(std::string_view prefix) {
  const auto n = std::min(prefix.size(), kStart.size());
  if (prefix.substr(0, n) != kStart.substr(0, n)) return std::nullopt;
  const std::string empty =
      tracking_file_head(std::nullopt) + std::string(tracking_file_tail(false));
  const auto key = prefix.find(kEventsKey);
  std::string text;
  if (key == std::string_view::npos) {
    // Cut within the context: the events had not begun.
    text = empty;
  } else {
    const auto events = key + kEventsKey.size();
    const auto last = prefix.rfind(kEventEnd);
    if (last != std::string_view::npos && last > events) {
      text = std::string(prefix.substr(0, last + kEventEnd.size())) +
             std::string(tracking_file_tail(true));
    } else {
      text = std::string(prefix.substr(0, events)) + std::string(tracking_file_tail(false));
    }
  }
  if (!nlohmann::json::accept(text)) return std::nullopt;
  return text;
}

std::vector<std::filesystem::path> close_left_tracking_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> made;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("tracking_") || !name.ends_with(".json.part")) {
      continue;
    }
    const auto whole = entry.path().parent_path() / name.substr(0, name.size() - kPart.size());
    if (std::filesystem::exists(whole, ec)) continue;
    const auto prefix = read_all(entry.path());
    if (!prefix) continue;
    const auto text = whole_tracking_text(*prefix);
    if (!text) continue;
    {
      std::ofstream out(entry.path(), std::ios::binary | std::ios::trunc);
      out << *text;
      if (!out.flush()) continue;
    }
    std::filesystem::rename(entry.path(), whole, ec);
    if (!ec) made.push_back(whole);
  }
  return made;
}

}  // namespace lumaquill::tracking
