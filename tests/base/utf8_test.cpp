/*
 * Runs tables of raw byte strings through to_valid_utf8, is_valid_utf8 and decode_utf8. The first
 * table gives the same bytes to the repairing and to the checking function, so the two have to
 * agree on what is well formed. The second looks at the front of the string alone: which code
 * point stands there and how many bytes it takes. Many cases sit on the edges of the permitted
 * ranges, where an off-by-one in a decoder shows.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumaquill {
namespace {

using namespace std::string_literals;

constexpr std::string_view kR = "\xEF\xBF\xBD";  // U+FFFD

// The count is of bytes, not of broken sequences: the cut euro sign E2 82 before an "A" expects
// replaced(2), not replaced(1).
std::string replaced(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kR;
  return out;
}

// Each byte that does not start a well-formed sequence becomes one U+FFFD; nothing after it
// is lost.
TEST(Utf8Test, ValidatesAndReplacesByTheStrictTable) {
  // The s suffix keeps the bytes after a NUL, which a plain literal would lose on its way into
  // std::string. Where a letter such as "b" follows a hex escape the literal is split, or the
  // letter would be read as another hex digit.
  const struct {
    const char* what;
    std::string bytes;
    std::string valid;  // to_valid_utf8(bytes); equal to bytes when they are valid
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with NUL and DEL", "a\0b\x7f"s, "a\0b\x7f"s},
      {"two, three and four bytes", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"edges of each length",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"beside the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
      {"U+FFFD itself", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"overlong slash, two bytes", "\xC0\xAF", replaced(2)},
      {"overlong, C1", "\xC1\xBF", replaced(2)},
      {"overlong, three bytes", "\xE0\x80\xAF", replaced(3)},
      {"overlong U+07FF, three bytes", "\xE0\x9F\xBF", replaced(3)},
      {"overlong U+FFFF, four bytes", "\xF0\x8F\xBF\xBF", replaced(4)},
      {"first surrogate", "\xED\xA0\x80", replaced(3)},
      {"last surrogate", "\xED\xBF\xBF", replaced(3)},
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", replaced(6)},
      {"U+110000", "\xF4\x90\x80\x80", replaced(4)},
      {"lead F5", "\xF5\x80\x80\x80", replaced(4)},
      {"five-byte form", "\xF8\x88\x80\x80\x80", replaced(5)},
      {"six-byte form", "\xFC\x84\x80\x80\x80\x80", replaced(6)},
      {"FE and FF", "\xFE\xFF", replaced(2)},
      {"stray continuations",
       "a\x80"
       "b\xBF",
       "a" + replaced(1) + "b" + replaced(1)},
      {"two-byte cut at the end", "ok \xC3", "ok " + replaced(1)},
      {"three-byte cut at the end", "c\xE2\x9C", "c" + replaced(2)},
      {"four-byte cut at the end", "\xF0\x9F\x98", replaced(3)},
      {"cut before ASCII",
       "\xE2\x82"
       "A",
       replaced(2) + "A"},
      {"cut before a good sequence", "\xC3\xC3\xA9", replaced(1) + "\xC3\xA9"},
      {"Latin-1", "caf\xE9", "caf" + replaced(1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.valid) << c.what;
    // Validity needs no column of its own: bytes that come back unchanged must be valid. U+FFFD in
    // the input is such a case, so finding it in the output does not prove a repair.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid == c.bytes) << c.what;
  }
}

TEST(Utf8Test, DecodesTheFirstCodePointWithItsLength) {
  const struct {
    std::string bytes;
    std::optional<char32_t> value;
    // Not compared when value is empty; the 0 there just fills the column.
    std::size_t length;
  } cases[] = {
      {"A rest", U'A', 1},
      {"\x7f", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF0\x9F\x98\x80!", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"", std::nullopt, 0},
      {"\x80", std::nullopt, 0},
      {"\xC0\x80", std::nullopt, 0},
      {"\xED\xA0\x80", std::nullopt, 0},
      {"\xF4\x90\x80\x80", std::nullopt, 0},
      {"\xE2\x82", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_utf8(c.bytes);
    // Stops before either optional is read, so a disagreement about success cannot lead to
    // dereferencing an empty one.
    ASSERT_EQ(decoded.has_value(), c.value.has_value()) << c.bytes;
    if (!decoded) continue;
    EXPECT_EQ(decoded->value, *c.value) << c.bytes;
    EXPECT_EQ(decoded->length, c.length) << c.bytes;
  }
}

}  // namespace
}  // namespace lumaquill
