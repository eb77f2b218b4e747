/*
 * Holds a JSON reader and writer to the behaviour of nlohmann's, which serves as the reference for
 * what is accepted, what value results and what text is written. The one intended difference is
 * that an array of 64 or more integers from 0 to 255 is read as a binary value, and binary values
 * are written as arrays of numbers. The tests therefore turn binary back into arrays with plain()
 * before same() compares. Errors carry a line and column, which are checked for exact text in many
 * cases.
 */
#include "shell/bridge/wire_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lumaquill::shell {
namespace {

using json = nlohmann::json;

// For text that should parse. A failure is recorded with the start of the text, and null is
// returned so that the test can go on to its next case.
json parsed(std::string_view text) {
  auto result = parse_wire_json(text);
  if (!result) {
    ADD_FAILURE() << "unexpected error for " << text.substr(0, 200) << ": " << result.error();
    return json();
  }
  return *std::move(result);
}

// Gives "" when the text parsed, so a test that expects an error must check that the result is not
// empty.
std::string error_of(std::string_view text) {
  auto result = parse_wire_json(text);
  if (!result) return result.error();
  return "";
}

// Binary values as the arrays of numbers nlohmann's parser makes of the same text.
json plain(const json& v) {
  if (v.is_binary()) {
    json a = json::array();
    // Pushed as unsigned because nlohmann reads numbers without a minus sign as unsigned, and
    // same() tells signed from unsigned.
    for (std::uint8_t b : v.get_binary()) a.push_back(json::number_unsigned_t{b});
    return a;
  }
  if (v.is_array()) {
    json a = json::array();
    // Recursive, so byte arrays are converted however deep they lie; this is meant for test
    // documents of modest depth.
    for (const auto& e : v) a.push_back(plain(e));
    return a;
  }
  if (v.is_object()) {
    json o = json::object();
    for (const auto& [k, e] : v.items()) o[k] = plain(e);
    return o;
  }
  return v;
}

// Equal including each number's kind and the sign of zero, which == ignores.
bool same(const json& a, const json& b) {
  // Comes before any comparison of values, since == holds 1 and 1.0 to be equal.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array:
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      if (a.is_object()) {
        // Both objects iterate in key order, so walking them side by side pairs equal keys. The
        // size check above keeps `j` from running past its end.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
          if (i.key() != j.key() || !same(*i, *j)) return false;
        }
      } else {
        for (std::size_t i = 0; i < a.size(); ++i) {
          if (!same(a[i], b[i])) return false;
        }
      }
      return true;
    }
    case json::value_t::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      // Comparing the bytes tells -0.0 from 0.0, which == on doubles does not.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default:
      return a == b;
  }
}

// The separator is a parameter so that whitespace can be put around the commas: {1, 2} with " , "
// gives "[1 , 2]".
std::string number_array(const std::vector<int>& values, std::string_view separator = ",") {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) s += separator;
    s += std::to_string(values[i]);
  }
  return s + "]";
}

// `what` put after the k-th comma of `text`.
std::string after_comma(std::string text, std::size_t k, std::string_view what) {
  std::size_t at = 0;
  // Steps just past the k-th comma: "9," after comma 1 of "[1,2]" gives "[1,9,2]". With k = 0 the
  // text goes to the very front, before the bracket. The text must hold at least k commas, as a
  // failed search wraps round to position 0 and starts over.
  for (std::size_t i = 0; i < k; ++i) at = text.find(',', at) + 1;
  return text.insert(at, what);
}

std::vector<int> counting(std::size_t n) {
  std::vector<int> v(n);
  // Runs 0, 7, 14 up to 252, then 3, so one-, two- and three-digit numbers are mixed. 256 elements
  // cover each byte value once, because 7 and 256 share no factor.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i * 7 % 256);
  return v;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

TEST(WireJsonParse, AgreesWithNlohmannAndRoundTrips) {
  // Many of these sit on a border: 18446744073709551615 is the largest unsigned 64-bit integer,
  // and one more has to become a double. 1e-400 is too small for a double and gives zero, with its
  // sign kept. Of two equal keys the later value stands.
  const std::string documents[] = {
      "{}",
      "[]",
      "null",
      "true",
      "false",
      "0",
      "-0",
      "-0.0",
      "0.0",
      "18446744073709551615",
      "18446744073709551616",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "1.5e-3",
      "1E+2",
      "-2.5E-2",
      "0.1",
      "1e-400",
      "-1e-400",
      "4.9e-324",
      "2.2250738585072014e-308",
      "1.7976931348623157e308",
      "1e15",
      "1e16",
      "[255,256]",
      "[0,-0,255,256,-1,1.0,1e2]",
      R"("")",
      R"("\" \\ \/ \b \f \n \r \t")",
      R"("\u0000\u001f\u007F\u0041")",
      "\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"",
      R"("\u00e9\u20AC\ud83d\ude00\uDBFF\uDFFF")",
      R"({"a":[1,{"b":[[],{}]}],"c":null,"d":[true,false]})",
      R"({"b":1,"a":2,"":3})",
      R"({"a":1,"a":[2]})",
      " \t\n\r{ \"a\" : [ 1 , 2 ] ,\"b\":{ } } \n",
      R"([[[[[[["deep"]]]]]]])",
      R"({"\u00e9":"key with escape","x\ny":1})",
  };
  for (const auto& doc : documents) {
    SCOPED_TRACE(doc);
    const json ours = parsed(doc);
    const json theirs = json::parse(doc);
    EXPECT_TRUE(same(plain(ours), theirs)) << ours.dump();
    const std::string dumped = dump_wire_json(ours);
    EXPECT_EQ(dumped, theirs.dump());
    // Writing what was read must reach a fixed text: parsing the output and writing it again
    // changes nothing.
    EXPECT_EQ(dump_wire_json(parsed(dumped)), dumped);
  }
}

TEST(WireJsonParse, ByteArrays) {
  // Puts the odd value after 200 good ones, so the reader has already taken many bytes when it
  // learns that the array is an ordinary one. The earlier elements must survive the change.
  auto with_last = [](std::vector<int> v, int last) {
    v.push_back(last);
    return v;
  };
  // Inserts before the closing bracket, which is the last character.
  auto space_before_end = [](std::string s) { return s.insert(s.size() - 1, " \n"); };
  struct Case {
    const char* name;
    std::string text;
    bool binary;
  };
  // 63 and 64 elements mark the border between an array and a binary value. "-0" is a valid number
  // but not a byte, and 256 is one above the largest byte. Whitespace between elements does not
  // matter, and short or empty arrays stay arrays.
  const std::vector<Case> cases = {
      {"63 elements", number_array(counting(63)), false},
      {"64 elements", number_array(counting(64)), true},
      {"every value", number_array(counting(256)), true},
      {"crosses the internal chunk", number_array(counting(10000)), true},
      {"256 at the end", number_array(with_last(counting(200), 256)), false},
      {"1000 at the end", number_array(with_last(counting(200), 1000)), false},
      {"negative at the end", number_array(with_last(counting(200), -1)), false},
      {"negative zero", "[-0," + number_array(counting(100)).substr(1), false},
      {"late float", after_comma(number_array(counting(5000)), 4990, "0.5,"), false},
      {"whitespace", number_array(counting(100), " ,\n\t"), true},
      {"crlf and padding", " [ \r\n" + number_array(counting(100), "\r\n,  ").substr(1), true},
      {"space before the end", space_before_end(number_array(counting(100))), true},
      {"empty", "[]", false},
      {"empty with whitespace", "[ \n ]", false},
      {"short", "[1,2,3]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json ours = parsed(c.text);
    EXPECT_EQ(ours.is_binary(), c.binary);
    EXPECT_TRUE(same(plain(ours), json::parse(c.text)));
    // Whichever form the reader chose, the written text is the same, so the choice never shows in
    // the output.
    EXPECT_EQ(dump_wire_json(ours), json::parse(c.text).dump());
  }

  // Inside other values, including an array of byte arrays.
  const std::string bytes = number_array(counting(64));
  const json doc =
      parsed(R"({"id":7,"data":)" + bytes + ",\"more\":[" + bytes + "," + bytes + "]}");
  EXPECT_TRUE(doc["data"].is_binary());
  EXPECT_TRUE(doc["more"][1].is_binary());
  // A subtype would make the value unequal to a plain json::binary of the same bytes.
  EXPECT_FALSE(doc["data"].get_binary().has_subtype());
}

// Byte arrays are read in blocks; an odd element must be noticed wherever it falls in one.
TEST(WireJsonParse, OddElementAtEveryPosition) {
  struct Odd {
    const char* text;
    bool still_bytes;
  };
  // The first three keep the array a byte array. The rest are either valid JSON that is no byte,
  // such as 256 or 1.5, or no valid JSON at all, such as 01 or an empty element.
  const Odd odds[] = {{"255", true},    {"0", true},     {" 7\n", true}, {"256", false},
                      {"999", false},   {"1000", false}, {"01", false},  {"00", false},
                      {"-1", false},    {"1.5", false},  {"", false},    {"1e1", false},
                      {"\"1\"", false}, {"[1]", false},  {"{}", false}};
  const std::string base = number_array(counting(160));
  for (const auto& odd : odds) {
    // The base has 159 commas, so each k finds its place with elements left after it. At k = 0 the
    // text lands before the bracket, and both parsers have to refuse the result.
    for (std::size_t k = 0; k < 150; ++k) {
      const std::string text = after_comma(base, k, std::string(odd.text) + ",");
      SCOPED_TRACE(text.substr(0, 60) + "... (" + odd.text + " after comma " + std::to_string(k) +
                   ")");
      const auto ours = parse_wire_json(text);
      // nlohmann decides whether the text is valid, so the table needs no flag for it. Invalid
      // texts have no value to compare and are skipped below.
      ASSERT_EQ(ours.has_value(), json::accept(text));
      if (!json::accept(text)) continue;
      const json& value = *ours;
      EXPECT_EQ(value.is_binary(), odd.still_bytes);
      EXPECT_TRUE(same(plain(value), json::parse(text)));
    }
  }
}

TEST(WireJsonParse, RandomBytesSurviveBothWays) {
  // 64 is the shortest length that is read back as binary. The next three lie just below, at and
  // just above 4096, and the last one runs over many such lengths.
  for (std::size_t n : {64u, 4095u, 4096u, 4097u, 100000u}) {
    SCOPED_TRACE(n);
    const auto bytes = random_bytes(n, static_cast<unsigned>(n));
    const std::string text = dump_wire_json(json::binary(bytes));
    const json back = parsed(text);
    ASSERT_TRUE(back.is_binary());
    EXPECT_EQ(back.get_binary(), bytes);
  }
}

TEST(WireJsonParse, Errors) {
  struct Case {
    std::string text;
    const char* error;  // exact text, or null to only require an error
  };
  const Case cases[] = {
      {"", "unexpected end of input at line 1 column 1"},
      {"   ", "unexpected end of input at line 1 column 4"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[1 2]", "expected ',' or ']' at line 1 column 4"},
      {"[1,2", "unexpected end of input at line 1 column 5"},
      {"{\"a\" 1}", "expected ':' at line 1 column 6"},
      {"{1:2}", "expected string key at line 1 column 2"},
      {"{\"a\":1,}", "expected string key at line 1 column 8"},
      {"{\"a\":1]", "expected ',' or '}' at line 1 column 7"},
      {"01", "leading zero in number at line 1 column 2"},
      {"[\n  -01]", "leading zero in number at line 2 column 5"},
      {"\"a\tb\"", "control character in string at line 1 column 3"},
      {"\"a\nb\"", "control character in string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 2"},
      {R"("\u12g4")", "invalid \\u escape at line 1 column 6"},
      {R"(["\ud800"])", "unpaired surrogate at line 1 column 3"},
      {R"("\udc00")", "unpaired surrogate at line 1 column 2"},
      {R"("\ud800\u0041")", "unpaired surrogate at line 1 column 2"},
      {R"("\ud800\n")", "unpaired surrogate at line 1 column 2"},
      {"\"\xFF\"", "invalid UTF-8 in string at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[0, -1e400]", "number out of range at line 1 column 5"},
      {"tru", "unexpected end of input at line 1 column 4"},
      {"trux", "invalid literal at line 1 column 4"},
      {"nulll", "unexpected characters after the value at line 1 column 5"},
      {"[1]]", "unexpected characters after the value at line 1 column 4"},
      {"{}{}", "unexpected characters after the value at line 1 column 3"},
      {"\"abc", "unexpected end of input at line 1 column 5"},
      {"\"\xC0\xAF\"", nullptr},          // overlong
      {"\"\xED\xA0\x80\"", nullptr},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", nullptr},  // above U+10FFFF
      {"\"\xE2\x82\"", nullptr},          // cut sequence
      {std::string("\"a\0b\"", 5), nullptr},
      {"1" + std::string(400, '0'), nullptr},
      {"[01,2,3]", nullptr},
      {after_comma(number_array(counting(100)), 30, "01,"), nullptr},
      {after_comma(number_array(counting(100)), 30, "001,"), nullptr},
      {after_comma(number_array(counting(100)), 30, "0255,"), nullptr},
      {after_comma(number_array(counting(100)), 30, ","), nullptr},
      {after_comma(number_array(counting(100)), 30, "+1,"), nullptr},
      {number_array(counting(100)) + ",", nullptr},
      {number_array(counting(100)).substr(0, 150), nullptr},
      {"[", nullptr},
      {"]", nullptr},
      {"{", nullptr},
      {"}", nullptr},
      {"[}", nullptr},
      {"{]", nullptr},
      {"-", nullptr},
      {"1.", nullptr},
      {"1.e1", nullptr},
      {"1e", nullptr},
      {"1e+", nullptr},
      {".5", nullptr},
      {"+1", nullptr},
      {"-a", nullptr},
      {"NaN", nullptr},
      {"Infinity", nullptr},
      {"'a'", nullptr},
      {"[1,,2]", nullptr},
      {"\xEF\xBB\xBF{}", nullptr},  // byte order mark: not part of JSON text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::string error = error_of(c.text);
    // Cases without an exact text still have to report a position.
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
    if (c.error) {
      EXPECT_EQ(error, c.error);
    }
    // nlohmann skips a leading byte order mark and accepts the rest, so this one case cannot be
    // checked against it. The others must be refused by both.
    if (c.text.rfind("\xEF\xBB\xBF", 0) != 0) {
      EXPECT_FALSE(json::accept(c.text));
    }
  }
}

// A document with every kind of token, including a byte array.
const std::string kSample = R"( {"id": 12, "ok": true, "no": false, "none": null,
  "n": [-0, 1.5e-3, -2E+2, 18446744073709551615, -9223372036854775808],
  "s": "a\"\\\/\b\f\n\r\tz \u00e9\ud83d\ude00 )"
                            "\xE2\x82\xAC\xF0\x9F\x98\x80"
                            R"(",
  "bytes": )" + number_array(counting(70)) +
                            R"(, "nested": [[], {}, [{"k": [1, 2]}]]} )";

TEST(WireJsonParse, EveryTruncationIsAnError) {
  ASSERT_TRUE(parsed(kSample).is_object());
  // Without only the trailing space the document is still complete, so that prefix would parse and
  // has to be left out.
  const std::string trimmed = kSample.substr(0, kSample.size() - 1);  // the trailing space
  for (std::size_t n = 0; n < trimmed.size(); ++n) {
    const std::string error = error_of(std::string_view(trimmed).substr(0, n));
    // The shortest prefixes are empty or a single space, and these count as errors too.
    EXPECT_FALSE(error.empty()) << "prefix of " << n;
  }
}

// Each byte replaced by characters that matter to the grammar: our parser must accept exactly
// what nlohmann accepts, with the same value.
TEST(WireJsonParse, EverySingleByteChangeAgreesWithNlohmann) {
  // Structural characters, digits and signs, the starts of escapes, a control character and two
  // bytes that are not valid UTF-8 by themselves. Depending on the place, the same byte can break
  // the text, change a value or do no harm.
  const char replacements[] = {'"', ',', ':', '[',  ']', '{', '}',    '0',    '5',   '-',
                               '.', 'e', 'x', '\\', ' ', 'u', '\x01', '\xFF', '\x80'};
  // Covers strings, numbers, literals and the byte array in one sweep. A change inside the 70
  // numbers can turn them into an ordinary array, which plain() and same() then compare.
  for (std::size_t i = 0; i < kSample.size(); ++i) {
    for (char r : replacements) {
      std::string text = kSample;
      text[i] = r;
      const auto ours = parse_wire_json(text);
      const bool accepted = ours.has_value();
      // Stops at the first disagreement and prints the changed text, as one cause would otherwise
      // fail many times over.
      ASSERT_EQ(accepted, json::accept(text)) << text;
      if (accepted) {
        ASSERT_TRUE(same(plain(*ours), json::parse(text))) << text;
      }
    }
  }
}

TEST(WireJsonParse, NestingLimit) {
  auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += open;
    s += "1";
    for (std::size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  // The limit of 512 counts open arrays and objects together, so 256 pairs of both just fit.
  EXPECT_TRUE(parsed(nested(512, "[", "]")).is_array());
  EXPECT_TRUE(parsed(nested(256, "[{\"a\":", "}]")).is_array());
  EXPECT_EQ(error_of(nested(513, "[", "]")), "nesting too deep at line 1 column 513");
  // Each pair opens with six characters, so 256 pairs fill 1536 columns. The next brace is the
  // 513th container, at column 1537.
  EXPECT_EQ(error_of(nested(257, "{\"a\":[", "]}")), "nesting too deep at line 1 column 1537");
  // A million open brackets must end in an error and not use up the stack.
  EXPECT_FALSE(error_of(std::string(1'000'000, '[')).empty());
}

TEST(WireJsonDump, BinaryIsWrittenAsAnArrayOfNumbers) {
  // Covers the empty array, the smallest and largest byte, and both sides of the steps from one to
  // two and from two to three digits.
  std::vector<std::vector<std::uint8_t>> inputs = {{}, {0}, {255}, {9, 10, 99, 100}};
  std::vector<std::uint8_t> every(256);
  for (int i = 0; i < 256; ++i) every[i] = static_cast<std::uint8_t>(i);
  inputs.push_back(every);
  inputs.push_back(random_bytes(16384, 1));  // exactly one internal chunk
  inputs.push_back(random_bytes(50001, 2));
  for (const auto& bytes : inputs) {
    SCOPED_TRACE(bytes.size());
    // Built from a vector, this is an ordinary array of numbers, so nlohmann's dump() gives the
    // expected text.
    const json as_array(bytes);
    EXPECT_EQ(dump_wire_json(json::binary(bytes)), as_array.dump());
    // A subtype, here 42, has no place in JSON text and must leave no trace in it.
    EXPECT_EQ(dump_wire_json(json::binary(bytes, 42)), as_array.dump());
    const json doc = {{"a", json::binary(bytes)}, {"b", {1, json::binary(bytes), "x"}}};
    // The same document with arrays in place of the binary values, to show that commas and
    // brackets around them come out right.
    const json doc_as_arrays = {{"a", as_array}, {"b", {1, as_array, "x"}}};
    EXPECT_EQ(dump_wire_json(doc), doc_as_arrays.dump());
  }
}

TEST(WireJsonDump, ScalarsMatchNlohmann) {
  // Doubles have to come out digit for digit as nlohmann writes them, including the ".0" or
  // exponent that marks them as doubles. NaN and infinity have no JSON form and become null in its
  // output.
  std::vector<json> values = {
      0.1,
      -0.0,
      1e300,
      5e-324,
      1.7976931348623157e308,
      1e15,
      1e16,
      123456.789,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      -1,
      "quote \" backslash \\ slash / del \x7F",
      "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      json::object({{"\x01key", "\x1F"}}),
  };
  std::string controls;
  // Built character by character, because the first one is NUL and would end a C string. It covers
  // the 32 characters that JSON requires to be escaped.
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  values.emplace_back(controls);
  for (const auto& v : values) {
    SCOPED_TRACE(v.dump());
    EXPECT_EQ(dump_wire_json(v), v.dump());
  }
}

// nlohmann's dump() would throw; replacing keeps a reply deliverable.
TEST(WireJsonDump, InvalidUtf8IsReplacedAsNlohmannReplaces) {
  const json values[] = {
      "ok \xFF bad",
      "\xC0\xAF",
      "cut \xE2\x82",
      "\xED\xA0\x80",
      json::object({{"key \xFE", "\xF4\x90\x80\x80"}}),
      json::array({"fine", "\x80"}),
  };
  for (const auto& v : values) {
    // No indentation and no ASCII escaping, as in the default dump(); just the error handler
    // differs. How many replacement characters a broken sequence yields is thereby fixed by
    // nlohmann, in object keys as well as in values.
    const std::string expected = v.dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(dump_wire_json(v), expected);
  }
}

}  // namespace
}  // namespace lumaquill::shell
