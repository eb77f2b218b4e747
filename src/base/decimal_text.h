#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers in text, written and read the same in every locale: the program runs in the user's
// locale (GTK adopts it at start-up), where printf, strtod and their kin write and read "0,5".
namespace lumaquill {

// A decimal number as FFmpeg prints it: an optional sign, digits with an optional fraction and
// exponent, nothing else (no white space, no "inf" or "nan"). Nothing when `text` is not one.
std::optional<double> parse_decimal(std::string_view text);
std::optional<float> parse_decimal_f32(std::string_view text);

// The shortest text that reads back as `value`, positional (never an exponent), without a
// decimal point when whole: 2 → "2", 1.5 → "1.5". For FFmpeg arguments and filters.
std::string shortest_decimal(double value);

// `value` rounded to `digits` decimals, as printf's "%.*f" writes it in the C locale:
// (0.5, 3) → "0.500", (2.5, 0) → "2".
std::string fixed_decimal(double value, int digits);

// The double whose shortest text is the float's own (44.3f → 44.3, not 44.29999923), for JSON.
double shortest_double(float value);

}  // namespace lumaquill
