#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumaquill {

// A decimal number as FFmpeg prints it: an optional sign, digits with an optional fraction and
// exponent, nothing else (no white space, no "inf" or "nan"). Nothing when `text` is not one.
std::optional<double> parse_decimal(std::string_view text);
std::optional<float> parse_decimal_f32(std::string_view text);

// The shortest text that reads back as `value`, positional (never an exponent), without a
// decimal point when whole: 2 → "2", 1.5 → "1.5". For FFmpeg arguments and filters.
std::string shortest_decimal(double value);

}  // namespace lumaquill
