/*
 * Turns a version into dotted text and back; parse accepts just the form that text produces.
 */
#include "shell/core/context.h"

#include <charconv>

namespace lumaquill::shell {

std::string SemanticVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    // No leading zeros, as semantic versions require.
    if (p != end && *p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return std::nullopt;
    // An unsigned from_chars takes no sign or space, and an empty or overflowing number sets ec,
    // so "1..2" is refused here.
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc{}) return std::nullopt;
    p = next;
  }
  if (p != end) return std::nullopt;
  return v;
}

}  // namespace lumaquill::shell
