#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string_view>

#include "base/result.h"

namespace lumaquill {

// Deeper documents are refused rather than risking the stack on hostile input: whatever walks a
// value afterwards (a copy, a comparison, nlohmann's writer) recurses once a level.
inline constexpr int kMaxJsonDepth = 512;

// What one reading of JSON accepts. Every value (each scalar, array and object) counts once
// against `max_values`, which bounds the memory of the value read (an element costs tens of
// bytes however short its text); `max_bytes` bounds the text.
struct JsonBounds {
  std::uint64_t max_bytes = 0;
  std::size_t max_values = 0;
  int max_depth = kMaxJsonDepth;
};

// Every JSON the core reads from a file, a child, a peer or the page goes through one of these.
// The error is the parser's text with its line and column ("parse error at line 2, column 5:
// syntax error while parsing value - ..."; "number overflow parsing '1e400'"), or the bound that
// was passed: "nesting deeper than 512 levels", "more than N values", "more than N bytes".
Result<nlohmann::json> parse_bounded_json(std::string_view text, const JsonBounds& bounds);

// The same read from a stream as it comes, to its end (anything after the value is an error), so
// that a large text is never held whole. The stream bounds its own bytes: `max_bytes` is not
// checked here.
Result<nlohmann::json> parse_bounded_json(std::istream& in, const JsonBounds& bounds);

}  // namespace lumaquill
