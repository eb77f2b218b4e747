#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumaquill::shell {

// The bridge's JSON. Bytes travel as arrays of numbers 0-255, which are large (a 10 MB
// screenshot is a 40 MB text), so both directions have a fast path for them: parsing turns an
// array of at least `kBinaryMinLength` plain integers 0-255 (no sign, fraction or exponent)
// into a binary value, and dumping writes binary values back as arrays of numbers.
inline constexpr std::size_t kBinaryMinLength = 64;

// The parsed value, or the parser's error text.
Result<nlohmann::json> parse_wire_json(std::string_view text);

// Compact JSON (as nlohmann's dump()), with binary values as arrays of numbers.
std::string dump_wire_json(const nlohmann::json& value);

}  // namespace lumaquill::shell
