/*
 * Checks a JSON reader that limits bytes, values and nesting depth and returns either the parsed
 * value or a short reason. One table of texts goes through both the string and the stream form,
 * which must agree. Accepted texts are compared with what nlohmann::json itself reads. Two smaller
 * tests pin the exact byte limit and a depth chosen by the caller.
 */
#include "base/bounded_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace lumaquill {
namespace {

using nlohmann::json;

// No depth is set here, so the default applies, which the cases below show to be 512.
constexpr JsonBounds kBounds{.max_bytes = 64 << 20, .max_values = 100'000};

// Wraps a single 1 in repeated openings and closings. An opening such as {"a":[ adds two levels
// per repeat, so 256 repeats would just reach 512 and 257 go past it.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The array counts as a value too: 99,999 zeros plus the array make exactly 100,000, and one more
// zero is refused.
std::string zeros(std::size_t count) {
  std::string text = "[0";
  for (std::size_t i = 1; i < count; ++i) text += ",0";
  return text + "]";
}

TEST(BoundedJson, HostileTextsAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    std::string text;
    std::string error;  // empty: read, as nlohmann reads it
  } cases[] = {
      {"512 levels", nested(512, "[", "]"), ""},
      {"513 levels", nested(513, "[", "]"), "nesting deeper than 512 levels"},
      {"objects in arrays, 513 levels", nested(257, R"({"a":[)", "]}"),
       "nesting deeper than 512 levels"},
      {"100,000 levels", nested(100'000, "[", "]"), "nesting deeper than 512 levels"},
      {"1,000,000 levels", nested(1'000'000, R"({"":)", "}"), "nesting deeper than 512 levels"},
      {"as many values as allowed", zeros(99'999), ""},
      {"a value more", zeros(100'000), "more than 100000 values"},
      {"millions of values", zeros(5'000'000), "more than 100000 values"},
      {"NaN", "[1, NaN]", "parse error at line 1, column 5: syntax error"},
      {"the largest double", "[1.7976931348623157e308, -1e308, 4.9e-324]", ""},
      {"beyond a double", "[1e309]", "number overflow parsing '1e309'"},
      {"below a double's smallest", "[1e-400]", ""},
      {"a huge integer", "18446744073709551616", ""},
      {"after the value", "{} {}", "parse error at line 1, column 4: syntax error"},
      {"empty", "", "parse error at line 1, column 1: syntax error"},
      {"strings", "\"a\\u0000\xC3\xA9\"", ""},
      {"invalid UTF-8", "\"\xC3\"", "syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading consumes the stream, so every case gets its own.
    std::istringstream stream(c.text);
    for (auto read : {parse_bounded_json(c.text, kBounds), parse_bounded_json(stream, kBounds)}) {
      if (c.error.empty()) {
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, json::parse(c.text));
      } else {
        ASSERT_FALSE(read);
        // The expected text is only a part of the message, since a syntax error goes on with
        // details. The next check makes sure the library's own exception prefix has been removed.
        EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
        EXPECT_EQ(read.error().find("json.exception"), std::string::npos) << read.error();
      }
    }
  }
}

TEST(BoundedJson, TheTextsSizeIsBoundedBeforeItIsRead) {
  const JsonBounds small{.max_bytes = 8, .max_values = 10};
  // The text is 7 bytes plus a space, exactly the 8 allowed. The second space below makes 9 and is
  // refused, although whitespace adds nothing to the value.
  EXPECT_TRUE(parse_bounded_json("[1,2,3] ", small));
  const auto read = parse_bounded_json("[1,2,3]  ", small);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "more than 8 bytes");
}

TEST(BoundedJson, EachReadChoosesItsDepth) {
  const JsonBounds shallow{.max_bytes = 100, .max_values = 100, .max_depth = 2};
  // The object is level one and its array level two, so the inner array in the next text is the
  // third.
  EXPECT_TRUE(parse_bounded_json(R"({"a": [1]})", shallow));
  const auto read = parse_bounded_json(R"({"a": [[1]]})", shallow);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "nesting deeper than 2 levels");
}

}  // namespace
}  // namespace lumaquill
