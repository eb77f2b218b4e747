/*
 * Checks and repairs UTF-8 by stepping through the text with decode_utf8, one code point at a
 * time. Empty text is valid and stays empty.
 */
#include "base/utf8.h"

namespace lumaquill {

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto decoded = decode_utf8(bytes);
    if (!decoded) return false;
    bytes.remove_prefix(decoded->length);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (const auto decoded = decode_utf8(bytes)) {
      out.append(bytes.substr(0, decoded->length));
      bytes.remove_prefix(decoded->length);
    } else {
      out += kReplacement;
      // Only one byte is skipped, so a valid character right after a broken one is kept.
      bytes.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace lumaquill
