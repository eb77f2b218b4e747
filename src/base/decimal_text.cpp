/*
 * Reads and writes numbers through from_chars and to_chars, which ignore the locale. Both readers
 * share one template: it checks the whole text against a small grammar first and then lets
 * from_chars compute the value, so text has to pass both steps. The writers format into a stack
 * buffer and copy out the part that was used.
 */
#include "base/decimal_text.h"

#include <charconv>
#include <system_error>

namespace lumaquill {
namespace {

// Checks the shape by hand: from_chars alone would also take "inf", "nan" and hexadecimal.
bool is_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  // The lambda advances the shared `i`. Digits on both sides of the point are added up, so "5."
  // and ".5" pass while "." alone does not.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

template <class T>
std::optional<T> parse(std::string_view text) {
  if (!is_decimal(text)) return std::nullopt;
  // is_decimal has already refused empty text, so front() has a character to read.
  if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value outside the type's range, such as "1e999", has the right shape and fails here.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) { return parse<double>(text); }

std::optional<float> parse_decimal_f32(std::string_view text) { return parse<float>(text); }

std::string shortest_decimal(double value) {
  // 1e308 in positional form is 309 digits.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string fixed_decimal(double value, int digits) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  // Large values with many decimals outgrow the buffer: 1e308 with 100 decimals needs 309 + 1 +
  // 100 = 410 characters, and the answer is then empty text.
  if (result.ec != std::errc{}) return {};
  return std::string(buffer, result.ptr);
}

double shortest_double(float value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  double wide = 0;
  std::from_chars(buffer, end, wide);
  return wide;
}

}  // namespace lumaquill
