#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill {

// One code point and the number of bytes that encode it.
struct Utf8CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// The code point at the start of `bytes`, or nothing when `bytes` is empty or starts with an
// ill-formed sequence (RFC 3629): an overlong form, an encoded surrogate (U+D800-DFFF), a value
// above U+10FFFF, a sequence cut short, or a stray continuation byte. A caller that goes on
// after nothing skips one byte. Inline, since the JSON codec calls it for every character.
inline std::optional<Utf8CodePoint> decode_utf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return Utf8CodePoint{b0, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range is narrowed where that is what rules out overlongs, surrogates
  // and values above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<std::uint8_t>(bytes[k]);
    if (b < lo || b > hi) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return Utf8CodePoint{value, length};
}

// Whether all of `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each byte that does not start a well-formed sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace lumaquill
