/*
 * Table-driven tests pin how JSON arguments are decoded and how a failed decode is worded, down to
 * the exact text. A test lists JSON arguments with their expected results; `expect_cases` wraps
 * them in a request for the command `cmd`, calls the decoder through a function pointer and
 * compares the ArgResult, which holds either a value or an ArgError. Near the end, `all_kinds`
 * puts decoders of different result types behind one string-returning signature, so raw bodies,
 * missing keys and binary values can be run over them in a loop.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <ostream>

namespace lumaquill {

// GoogleTest finds this printer by argument-dependent lookup, which ignores unnamed namespaces, so
// it has to stay outside the one below. If it moved there, a failed comparison would no longer
// show the error text.
void PrintTo(const ArgError& error, std::ostream* out) { *out << "ArgError{" << error.text << "}"; }

namespace {

using nlohmann::json;

// The JSON library parses a non-negative integer as unsigned, a negative one as signed, and a
// number with a point or exponent as a float. The cases below depend on that split. Malformed text
// throws and fails the test.
json parse(const char* text) { return json::parse(text); }

// The command name is fixed because the wrapper text built in `expect_cases` repeats `cmd`
// literally; the two must change together.
shell::InvokeRequest request(json args) {
  shell::InvokeRequest request;
  request.command = "cmd";
  request.args = std::move(args);
  return request;
}

// An expected error: only the inner text, the wrapper is added by `expect_cases`.
ArgError inner(std::string text) { return ArgError{std::move(text)}; }

// One row of a decoder table. T is the decoder's success type, so an optional decoder uses
// `std::optional<...>` and expects `std::nullopt` for an absent value.
template <class T>
struct Case {
  json args;
  // Holds a value or the inner error text. Comparing the whole variant means a success where an
  // error was expected fails too.
  ArgResult<T> expected;
};

// The key goes both to the decoder and into the expected wrapper. A row whose JSON spells the key
// differently therefore tests the missing-key path, as `monitorID` does in the first table.
template <class T>
void expect_cases(ArgResult<T> (*decode)(std::string_view, std::string_view,
                                         const shell::InvokeRequest&),
                  std::string_view key, const std::vector<Case<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // The rows are const, so the wrapper is added to a copy. For key `count`, the inner text
    // "invalid type: null, expected u32" becomes "invalid args `count` for command `cmd`: invalid
    // type: null, expected u32".
    ArgResult<T> expected = c.expected;
    if (auto* error = std::get_if<ArgError>(&expected)) {
      error->text = "invalid args `" + std::string(key) + "` for command `cmd`: " + error->text;
    }
    EXPECT_EQ(decode("cmd", key, request(c.args)), expected);
  }
}

// JSON text has no notation for the library's binary type, so such a value has to be built in code
// instead of going through `parse`.
json binary_args(const char* key, std::vector<std::uint8_t> bytes) {
  json args = json::object();
  args[key] = json::binary(std::move(bytes));
  return args;
}

// An absent key, a null and a key in the wrong case all give `nullopt`, while a present value of
// the wrong type or range is an error and is never treated as absent. The bounds are tested on
// both sides: 4294967295 is accepted, 4294967296 and -1 are not. A float is refused even when it
// is whole, so `2e0` fails and is printed as `2.0`.
TEST(CommandArgsTest, OptionalU32TakesOnlyIntegersInRange) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  expect_cases<std::optional<std::uint32_t>>(
      decode_optional_u32, "monitorId",
      {
          {parse("{}"), std::nullopt},
          {parse(R"({"monitorId": null})"), std::nullopt},
          {parse(R"({"monitorID": 3})"), std::nullopt},
          {parse(R"({"monitorId": 0})"), 0u},
          {parse(R"({"monitorId": 4294967295})"), kMax},
          {parse(R"({"monitorId": -1})"), inner("invalid value: integer `-1`, expected u32")},
          {parse(R"({"monitorId": 4294967296})"),
           inner("invalid value: integer `4294967296`, expected u32")},
          {parse(R"({"monitorId": 1.0})"),
           inner("invalid type: floating point `1.0`, expected u32")},
          {parse(R"({"monitorId": 2e0})"),
           inner("invalid type: floating point `2.0`, expected u32")},
          {parse(R"({"monitorId": "1"})"), inner(R"(invalid type: string "1", expected u32)")},
          {parse(R"({"monitorId": true})"), inner("invalid type: boolean `true`, expected u32")},
          {binary_args("monitorId", std::vector<std::uint8_t>(64, 1)),
           inner("invalid type: sequence, expected u32")},
      });
  // Integers built in code rather than parsed are signed; they read the same.
  expect_cases<std::optional<std::uint32_t>>(
      decode_optional_u32, "monitorId",
      {
          {json{{"monitorId", 7}}, 7u},
          {json{{"monitorId", -7}}, inner("invalid value: integer `-7`, expected u32")},
      });
}

// Unlike the optional form, null is an error here, and it differs from the error for an absent
// key: the first is a type mismatch, the second names the command and the key.
TEST(CommandArgsTest, RequiredU32FailsOnMissingKeyAndNull) {
  expect_cases<std::uint32_t>(
      decode_u32, "count",
      {
          {parse(R"({"count": 12})"), 12u},
          {parse("{}"), inner("command cmd missing required key count")},
          {parse(R"({"count": null})"), inner("invalid type: null, expected u32")},
      });
}

// The largest value, 18446744073709551615, must survive exactly, which it would not if it passed
// through a double. One more than that no longer fits 64 bits and is reported as a float, not as
// an integer out of range.
TEST(CommandArgsTest, OptionalU64TakesTheWholeRangeButNoFraction) {
  expect_cases<std::optional<std::uint64_t>>(
      decode_optional_u64, "fps",
      {
          {parse(R"({"fps": 30})"), std::uint64_t{30}},
          {parse(R"({"fps": null})"), std::nullopt},
          {parse(R"({"fps": 18446744073709551615})"), std::numeric_limits<std::uint64_t>::max()},
          {parse(R"({"fps": 30.5})"), inner("invalid type: floating point `30.5`, expected u64")},
          {parse(R"({"fps": -1})"), inner("invalid value: integer `-1`, expected u64")},
          // Too large for any integer, so the reader holds it as a float.
          {parse(R"({"fps": 18446744073709551616})"),
           inner("invalid type: floating point `1.8446744073709552e19`, expected u64")},
      });
}

// Fixes where the error text switches notation. 1e15 is still written out with its zeros and 1e16
// is not; at the small end 0.00001 is written out and 0.000001 becomes `1e-6`. Numbers written out
// keep at least one decimal, so 1e3 reads `1000.0`, and negative zero keeps its sign.
TEST(CommandArgsTest, FloatsInErrorsAreWrittenShortestWithAPointOrExponent) {
  // The left side is the JSON text of the number, the right side its form in the error message.
  const std::vector<std::pair<const char*, const char*>> cases{
      {"1.0", "1.0"},
      {"3.5", "3.5"},
      {"-0.5", "-0.5"},
      {"0.1", "0.1"},
      {"123.456", "123.456"},
      {"1e3", "1000.0"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"2.5e300", "2.5e300"},
      {"0.0001", "0.0001"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"1.5e-7", "1.5e-7"},
      {"0.0", "0.0"},
      {"-0.0", "-0.0"},
  };
  for (const auto& [number, printed] : cases) {
    SCOPED_TRACE(number);
    // A u32 decoder serves as the probe because it refuses floats, so each number here ends up in
    // an error message.
    const auto result = decode_u32("cmd", "n", request(json{{"n", json::parse(number)}}));
    // `std::get` throws on the wrong alternative, so the test stops here if a float was accepted.
    ASSERT_TRUE(std::holds_alternative<ArgError>(result));
    EXPECT_EQ(std::get<ArgError>(result).text,
              std::string("invalid args `n` for command `cmd`: invalid type: floating point `") +
                  printed + "`, expected u32");
  }
}

// Nothing is converted to a boolean: the string "true" and the integer 1 are both errors. A
// required flag also refuses null, while the optional one reads null as absent.
TEST(CommandArgsTest, FlagsTakeOnlyJsonBooleans) {
  expect_cases<bool>(
      decode_flag, "enabled",
      {
          {parse(R"({"enabled": true})"), true},
          {parse(R"({"enabled": false})"), false},
          {parse(R"({"enabled": "true"})"),
           inner(R"(invalid type: string "true", expected a boolean)")},
          {parse(R"({"enabled": 1})"), inner("invalid type: integer `1`, expected a boolean")},
          {parse(R"({"enabled": null})"), inner("invalid type: null, expected a boolean")},
          {parse("{}"), inner("command cmd missing required key enabled")},
      });
  expect_cases<std::optional<bool>>(
      decode_optional_flag, "warmup",
      {
          {parse(R"({"warmup": true})"), true},
          {parse(R"({"warmup": null})"), std::nullopt},
          {parse("{}"), std::nullopt},
          {parse(R"({"warmup": "yes"})"),
           inner(R"(invalid type: string "yes", expected a boolean)")},
      });
}

// An empty string is a value and decodes as one, unlike null or an absent key. Empty arrays and
// objects are named by their JSON kind, `sequence` and `map`, without their contents.
TEST(CommandArgsTest, TextTakesOnlyStrings) {
  expect_cases<std::string>(
      decode_text, "id",
      {
          {parse(R"({"id": "abc"})"), std::string("abc")},
          {parse(R"({"id": ""})"), std::string()},
          {parse(R"({"id": 5})"), inner("invalid type: integer `5`, expected a string")},
          {parse(R"({"id": null})"), inner("invalid type: null, expected a string")},
          {parse(R"({"id": []})"), inner("invalid type: sequence, expected a string")},
          {parse(R"({"id": {}})"), inner("invalid type: map, expected a string")},
          {parse("{}"), inner("command cmd missing required key id")},
      });
  expect_cases<std::optional<std::string>>(
      decode_optional_text, "targetDir",
      {
          {parse(R"({"targetDir": "/tmp"})"), std::string("/tmp")},
          {parse(R"({"targetDir": null})"), std::nullopt},
          {parse("{}"), std::nullopt},
          {parse(R"({"targetDir": false})"),
           inner("invalid type: boolean `false`, expected a string")},
      });
}

TEST(CommandArgsTest, StringsInErrorsAreQuotedWithEscapes) {
  expect_cases<bool>(
      decode_flag, "f",
      {
          {parse(R"({"f": "a\"b\\c\nd\te\u0001"})"),
           inner(R"(invalid type: string "a\"b\\c\nd\te\u{1}", expected a boolean)")},
          {parse(R"({"f": "café"})"), inner(R"(invalid type: string "café", expected a boolean)")},
      });
}

// An integer is widened to a double, so 3 decodes as 3.0. Numeric strings and booleans are still
// refused, and the expected type in the message is `f64`.
TEST(CommandArgsTest, NumbersTakeIntegersAndFloats) {
  expect_cases<double>(
      decode_number, "outDuration",
      {
          {parse(R"({"outDuration": 3})"), 3.0},
          {parse(R"({"outDuration": -2.5})"), -2.5},
          {parse(R"({"outDuration": 1e3})"), 1000.0},
          {parse(R"({"outDuration": "1"})"), inner(R"(invalid type: string "1", expected f64)")},
          {parse(R"({"outDuration": null})"), inner("invalid type: null, expected f64")},
          {parse("{}"), inner("command cmd missing required key outDuration")},
      });
  expect_cases<std::optional<double>>(
      decode_optional_number, "trimStart",
      {
          {parse(R"({"trimStart": 1.25})"), 1.25},
          {parse(R"({"trimStart": null})"), std::nullopt},
          {parse(R"({"trimStart": true})"), inner("invalid type: boolean `true`, expected f64")},
      });
}

// The same bytes may come as a JSON array or as a binary value, and both must give the same
// vector. Array elements are checked one by one: 255 passes, while 256, -1 and 3.5 fail, and the
// message names the element's value and the type `u8`.
TEST(CommandArgsTest, BytesTakeIntegers0To255InEitherForm) {
  using Bytes = std::vector<std::uint8_t>;
  // Long arrays as the bridge may deliver them: an ordinary array once a value is out of range.
  json long_valid = json::array();
  // Values 0 to 99 all fit a byte, so only the single element changed in the copies below can make
  // them fail.
  for (int i = 0; i < 100; ++i) long_valid.push_back(i);
  json long_256 = long_valid;
  // The bad value sits well inside the array, so a decoder that checked only the first elements
  // would miss it.
  long_256[70] = 256;
  json long_float = long_valid;
  long_float[70] = 3.5;
  // Parentheses give 100 zeroed bytes; braces would give a single byte with the value 100.
  Bytes hundred(100);
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<std::uint8_t>(i);

  expect_cases<Bytes>(
      decode_bytes, "bytes",
      {
          {parse(R"({"bytes": [1, 2, 255]})"), Bytes{1, 2, 255}},
          {parse(R"({"bytes": []})"), Bytes{}},
          {parse(R"({"bytes": [256]})"), inner("invalid value: integer `256`, expected u8")},
          {parse(R"({"bytes": [1, 3.5]})"),
           inner("invalid type: floating point `3.5`, expected u8")},
          {parse(R"({"bytes": [-1]})"), inner("invalid value: integer `-1`, expected u8")},
          {parse(R"({"bytes": "abc"})"),
           inner(R"(invalid type: string "abc", expected a sequence)")},
          {parse(R"({"bytes": {}})"), inner("invalid type: map, expected a sequence")},
          {parse(R"({"bytes": null})"), inner("invalid type: null, expected a sequence")},
          {json{{"bytes", long_valid}}, hundred},
          {json{{"bytes", long_256}}, inner("invalid value: integer `256`, expected u8")},
          {json{{"bytes", long_float}}, inner("invalid type: floating point `3.5`, expected u8")},
          {binary_args("bytes", hundred), hundred},
      });
}

// A wrong container is reported as such, `expected a sequence` or `expected a map`, while a wrong
// element is reported with the element's own type. A lone string is not taken as a list of one,
// and an empty container is a valid value.
TEST(CommandArgsTest, TextListsAndMapsTakeOnlyStrings) {
  using List = std::vector<std::string>;
  expect_cases<List>(
      decode_text_list, "ids",
      {
          {parse(R"({"ids": ["a", "b"]})"), List{"a", "b"}},
          {parse(R"({"ids": []})"), List{}},
          {parse(R"({"ids": ["a", 1]})"), inner("invalid type: integer `1`, expected a string")},
          {parse(R"({"ids": {}})"), inner("invalid type: map, expected a sequence")},
          {parse(R"({"ids": "a"})"), inner(R"(invalid type: string "a", expected a sequence)")},
      });
  expect_cases<TextMap>(
      decode_text_map, "media",
      {
          {parse(R"({"media": {"a.png": "/x/a.png", "b": ""}})"),
           TextMap{{"a.png", "/x/a.png"}, {"b", ""}}},
          {parse(R"({"media": {}})"), TextMap{}},
          {parse(R"({"media": {"a": 1}})"), inner("invalid type: integer `1`, expected a string")},
          {parse(R"({"media": []})"), inner("invalid type: sequence, expected a map")},
      });
}

TEST(CommandArgsTest, VoClipsNeedAllSevenMembers) {
  using Clips = std::vector<VoClipData>;
  // The members are path, start, duration, in point, gain, cross-in and cross-out, in that order.
  // The array form of a clip uses the same order, so reordering the struct would also change what
  // the arrays mean.
  const VoClipData clip{"a.wav", 2, 3, 1, 1, 0, 0.5};
  // A clip can be an object or an array of seven. In an object, unknown members such as `id` are
  // ignored and a missing one is named; null does not count as missing and fails as a wrong type.
  // An array that is too short reports its length, 3, and one that is too long reports 8 with a
  // different wording. A bad second clip fails the list even though the first was good.
  expect_cases<Clips>(
      decode_vo_clips, "clips",
      {
          {parse(R"({"clips": [{"id": "vo1", "path": "a.wav", "start": 2, "duration": 3,
                     "inPoint": 1, "gain": 1, "crossIn": 0, "crossOut": 0.5}]})"),
           Clips{clip}},
          {parse(R"({"clips": [["a.wav", 2, 3, 1, 1, 0, 0.5]]})"), Clips{clip}},
          {parse(R"({"clips": []})"), Clips{}},
          {parse(R"({"clips": [{"start": 2, "duration": 3, "inPoint": 1, "gain": 1,
                     "crossIn": 0, "crossOut": 0.5}]})"),
           inner("missing field `path`")},
          {parse(R"({"clips": [{"path": "a.wav", "start": 2, "duration": 3, "inPoint": 1,
                     "gain": 1, "crossIn": 0}]})"),
           inner("missing field `crossOut`")},
          {parse(R"({"clips": [{"path": 3, "start": 2, "duration": 3, "inPoint": 1, "gain": 1,
                     "crossIn": 0, "crossOut": 0}]})"),
           inner("invalid type: integer `3`, expected a string")},
          {parse(R"({"clips": [{"path": "a", "start": 2, "duration": 3, "inPoint": 1,
                     "gain": null, "crossIn": 0, "crossOut": 0}]})"),
           inner("invalid type: null, expected f64")},
          {parse(R"({"clips": [["a.wav", 2, "3", 1, 1, 0, 0]]})"),
           inner(R"(invalid type: string "3", expected f64)")},
          {parse(R"({"clips": ["x"]})"),
           inner(R"(invalid type: string "x", expected struct VoClipData)")},
          {parse(R"({"clips": [["a.wav", 2, 3]]})"),
           inner("invalid length 3, expected struct VoClipData with 7 elements")},
          {parse(R"({"clips": [["a.wav", 2, 3, 1, 1, 0, 0.5, 9]]})"),
           inner("invalid length 8, expected fewer elements in array")},
          {parse(R"({"clips": [["a.wav", 2, 3, 1, 1, 0, 0.5], 5]})"),
           inner("invalid type: integer `5`, expected struct VoClipData")},
          {parse(R"({"clips": {}})"), inner("invalid type: map, expected a sequence")},
          {parse("{}"), inner("command cmd missing required key clips")},
      });
}

TEST(CommandArgsTest, EditListsReadTaggedSegments) {
  using List = std::optional<std::vector<EditSegment>>;
  using Segments = std::vector<EditSegment>;
  // `kind` selects the segment type and may stand anywhere in an object; members the segment
  // doesn't use, such as `source` or `cardId`, are skipped. In a play segment, `speed` and
  // `preservePitch` may be null or absent. The array form has no such leniency: after the tag,
  // play needs all four elements, so `["play", 1, 2]` fails with length 2, the tag not being
  // counted. Tags are case-sensitive, and a null `start` is worded `unit value` here, not `null`.
  expect_cases<List>(
      decode_optional_edit_list, "editList",
      {
          {parse("{}"), std::nullopt},
          {parse(R"({"editList": null})"), std::nullopt},
          {parse(R"({"editList": []})"), Segments{}},
          {parse(R"({"editList": [{"kind": "play", "start": 3, "end": 4.5}]})"),
           Segments{PlaySegment{3.0, 4.5, std::nullopt, std::nullopt}}},
          {parse(R"({"editList": [{"end": 2, "speed": 2, "kind": "play", "start": 1,
                     "preservePitch": false}]})"),
           Segments{PlaySegment{1, 2, 2.0, false}}},
          {parse(R"({"editList": [{"kind": "play", "start": 1, "end": 2, "speed": null,
                     "preservePitch": null}]})"),
           Segments{PlaySegment{1, 2, std::nullopt, std::nullopt}}},
          {parse(R"({"editList": [{"kind": "hold", "source": 7, "duration": 1.5},
                                  {"kind": "card", "cardId": "c1", "duration": 3}]})"),
           Segments{HoldSegment{1.5}, CardSegment{3}}},
          {parse(R"({"editList": [["play", 1, 2, 1.5, true], ["hold", 2], ["card", 0.5]]})"),
           Segments{PlaySegment{1, 2, 1.5, true}, HoldSegment{2}, CardSegment{0.5}}},
          {parse(R"({"editList": [{"kind": "Play", "start": 1, "end": 2}]})"),
           inner("unknown variant `Play`, expected one of `play`, `hold`, `card`")},
          {parse(R"({"editList": [{"start": 1, "end": 2}]})"), inner("missing field `kind`")},
          {parse(R"({"editList": [{"kind": 1}]})"),
           inner("invalid type: integer `1`, expected variant identifier")},
          {parse(R"({"editList": [{"kind": "play", "end": 2}]})"), inner("missing field `start`")},
          {parse(R"({"editList": [{"kind": "hold", "source": 2}]})"),
           inner("missing field `duration`")},
          {parse(R"({"editList": [{"kind": "play", "start": null, "end": 2}]})"),
           inner("invalid type: unit value, expected f64")},
          {parse(R"({"editList": [{"kind": "card", "duration": "3"}]})"),
           inner(R"(invalid type: string "3", expected f64)")},
          {parse(R"({"editList": [{"kind": "play", "start": 1, "end": 2,
                     "preservePitch": "yes"}]})"),
           inner(R"(invalid type: string "yes", expected a boolean)")},
          {parse(R"({"editList": [5]})"),
           inner("invalid type: integer `5`, expected internally tagged enum EditSegment")},
          {parse(R"({"editList": [["play", 1, 2]]})"),
           inner("invalid length 2, expected struct variant EditSegment::Play with 4 elements")},
          {parse(R"({"editList": [["hold"]]})"),
           inner("invalid length 0, expected struct variant EditSegment::Hold with 1 element")},
          {parse(R"({"editList": [["card", 1, 2]]})"),
           inner("invalid length 2, expected 1 element in sequence")},
          {parse(R"({"editList": [[]]})"), inner("missing field `kind`")},
          // One bad segment fails the whole list.
          {parse(R"({"editList": [{"kind": "hold", "duration": 1}, {"kind": "stop"}]})"),
           inner("unknown variant `stop`, expected one of `play`, `hold`, `card`")},
          {parse(R"({"editList": {}})"), inner("invalid type: map, expected a sequence")},
      });
}

// Every decoder as a function giving its error text, or "" when it decoded.
struct Kind {
  // Also the lookup key in the binary-value test below, so a renamed kind has to be renamed there
  // too.
  const char* name;
  // True when an absent key decodes to an empty optional instead of failing.
  bool optional;
  // The type-erased call is what lets decoders with different result types share one vector.
  std::function<std::string(const shell::InvokeRequest&)> error;
};

// Wraps a decoder so that only its error text remains. The command `cmd` and key `k` are fixed
// here, so requests given to these functions must use the key `k`.
template <class T>
std::function<std::string(const shell::InvokeRequest&)> error_of(
    ArgResult<T> (*decode)(std::string_view, std::string_view, const shell::InvokeRequest&)) {
  // Captures the function pointer by value, since the returned function outlives this call.
  return [decode](const shell::InvokeRequest& request) {
    auto result = decode("cmd", "k", request);
    auto* error = std::get_if<ArgError>(&result);
    return error ? error->text : std::string();
  };
}

// Built on the first call and kept until the program ends, so pointers into the vector, such as
// the one taken in the binary-value test, stay valid.
const std::vector<Kind>& all_kinds() {
  static const std::vector<Kind> kinds{
      {"text", false, error_of(decode_text)},
      {"optional text", true, error_of(decode_optional_text)},
      {"flag", false, error_of(decode_flag)},
      {"optional flag", true, error_of(decode_optional_flag)},
      {"u32", false, error_of(decode_u32)},
      {"optional u32", true, error_of(decode_optional_u32)},
      {"optional u64", true, error_of(decode_optional_u64)},
      {"number", false, error_of(decode_number)},
      {"optional number", true, error_of(decode_optional_number)},
      {"bytes", false, error_of(decode_bytes)},
      {"text list", false, error_of(decode_text_list)},
      {"text map", false, error_of(decode_text_map)},
      {"clips", false, error_of(decode_vo_clips)},
      {"edit list", true, error_of(decode_optional_edit_list)},
  };
  return kinds;
}

TEST(CommandArgsTest, RawBodyFailsEveryKindAndMissingKeysFailOnlyRequiredOnes) {
  // The arguments are an empty object in both requests of this test; only the raw flag and body
  // differ, so the change in the error comes from them.
  shell::InvokeRequest raw = request(json::object());
  raw.raw = true;
  raw.raw_body = {1, 2, 3};
  for (const Kind& kind : all_kinds()) {
    SCOPED_TRACE(kind.name);
    // A raw body is an error for the optional kinds as well: it is not read as an absent key.
    EXPECT_EQ(kind.error(raw),
              "invalid args `k` for command `cmd`: command cmd expected a value for key k but the "
              "IPC call used a bytes payload");
    EXPECT_EQ(kind.error(request(json::object())),
              kind.optional
                  ? ""
                  : "invalid args `k` for command `cmd`: command cmd missing required key k");
  }
}

// The scalar decoders and the text map refuse the value as a whole and call it a sequence. The
// list decoders accept the sequence and fail on its first element, so their message names the
// integer 7 instead.
TEST(CommandArgsTest, BinaryValuesReadAsSequencesOfIntegers) {
  const json args = binary_args("k", std::vector<std::uint8_t>(64, 7));
  const std::vector<std::pair<const char*, std::string>> cases{
      {"text", "invalid type: sequence, expected a string"},
      {"flag", "invalid type: sequence, expected a boolean"},
      {"number", "invalid type: sequence, expected f64"},
      {"text list", "invalid type: integer `7`, expected a string"},
      {"text map", "invalid type: sequence, expected a map"},
      {"clips", "invalid type: integer `7`, expected struct VoClipData"},
      {"edit list", "invalid type: integer `7`, expected internally tagged enum EditSegment"},
  };
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    const Kind* kind = nullptr;
    for (const Kind& k : all_kinds()) {
      // Comparing through `string_view` compares the characters; two `const char*` would compare
      // addresses.
      if (std::string_view(k.name) == name) kind = &k;
    }
    // A misspelled name in the table would leave the pointer null, so the test stops before using
    // it.
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->error(request(args)), "invalid args `k` for command `cmd`: " + error);
  }
}

}  // namespace
}  // namespace lumaquill
