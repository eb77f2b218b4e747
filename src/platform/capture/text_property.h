#pragma once

#include <string>
#include <string_view>

namespace lumaquill::platform {

// The type of an 8-bit text property (the ICCCM types and the EWMH UTF8_STRING).
enum class TextEncoding {
  kUtf8,          // UTF8_STRING, and types that are ASCII at heart (C_STRING, unknown ones)
  kLatin1,        // STRING: ISO 8859-1 with tab and newline
  kCompoundText,  // COMPOUND_TEXT: ISO 2022 switching between the character sets X knows
};

// A text property's bytes as UTF-8. Whatever cannot be decoded (ill-formed UTF-8, a character
// set that is not known, a broken escape sequence) becomes U+FFFD, so the result is always
// valid UTF-8.
std::string text_property_to_utf8(std::string_view bytes, TextEncoding encoding);

}  // namespace lumaquill::platform
