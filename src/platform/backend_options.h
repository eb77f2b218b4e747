#pragma once

// The text a test run names one of its backends by: "name[:part]...".

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace lumaquill::platform {

// The parts after the name, or none when the text names another backend.
inline std::optional<std::vector<std::string_view>> backend_option_parts(std::string_view text,
                                                                         std::string_view name) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) break;
    text = text.substr(colon + 1);
  }
  if (parts.front() != name) return std::nullopt;
  parts.erase(parts.begin());
  return parts;
}

// A whole decimal number, nothing before or after it.
template <class T>
bool parse_option_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace lumaquill::platform
