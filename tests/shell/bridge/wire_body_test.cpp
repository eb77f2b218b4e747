/*
 * Checks how a reply value becomes a body of one of three content types and how it is read back. A
 * value without bytes travels as JSON text, and a lone byte array travels as its own bytes. A
 * value with byte arrays inside travels as a frame: a line with the head's length, a head that
 * pairs the value with a list of paths and lengths, then the bytes in list order. In the head,
 * null holds the place of each byte array until decoding puts it back.
 */
#include "shell/bridge/wire_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/bridge/wire_json.h"

namespace lumaquill::shell {
namespace {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The body as it would be sent: the head, then each section.
Bytes flat(const WireBody& body) {
  Bytes out(body.head.begin(), body.head.end());
  for (const auto& s : body.sections) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes ramp(std::size_t n) {
  Bytes b(n);
  // Gives 3, 10, 17 and so on. As 7 is odd, the pattern repeats only after 256 bytes, so shifted
  // or swapped sections show up.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// A value `depth` levels deep, made in memory (no parser would give it): arrays, or objects
// under "k" when `objects`, around `inner`.
json deep_value(std::size_t depth, bool objects, json inner) {
  json value;
  // Points at the innermost slot. Each round fills it with a container of one element and steps
  // into that element; the outer containers are not touched again, so the pointer stays valid.
  // This also keeps the building free of recursion.
  json* at = &value;
  for (std::size_t i = 0; i < depth; ++i) {
    if (objects) {
      *at = json::object();
      at = &(*at)["k"];
    } else {
      *at = json::array({nullptr});
      at = &(*at)[0];
    }
  }
  *at = std::move(inner);
  return value;
}

// Writing a value walks it without recursion, so however deep a reply is made it cannot end the
// program on the stack; nor can its destruction.
TEST(WireBody, DeepValuesAreWrittenWithoutRecursion) {
  constexpr std::size_t kDepth = 200'000;
  const WireBody arrays = encode_wire_body(deep_value(kDepth, false, 7));
  EXPECT_EQ(arrays.content_type, kJsonType);
  EXPECT_EQ(arrays.head, std::string(kDepth, '[') + "7" + std::string(kDepth, ']'));

  const WireBody objects = encode_wire_body(deep_value(kDepth, true, "x"));
  // Each level takes five characters to open, {"k":, and one to close; the quoted x adds three.
  // The innermost text therefore begins at kDepth * 5.
  ASSERT_EQ(objects.head.size(), kDepth * 6 + 3);
  EXPECT_EQ(objects.head.substr(0, 12), R"({"k":{"k":{")");
  EXPECT_EQ(objects.head.substr(kDepth * 5, 4), R"("x"})");

  // Here the path to the bytes is as long as the value is deep, so writing the path is tested at
  // that depth as well.
  const WireBody framed = encode_wire_body(deep_value(kDepth, false, json::binary(Bytes{1, 2})));
  EXPECT_EQ(framed.content_type, kFrameType);
  ASSERT_EQ(framed.sections.size(), 1u);
  EXPECT_EQ(framed.sections[0].size(), 2u);
  // The head: the value with null for the bytes, then the bytes' path of as many indices.
  const std::string value_text = std::string(kDepth, '[') + "null" + std::string(kDepth, ']');
  EXPECT_NE(framed.head.find(value_text), std::string::npos);
}

TEST(WireBody, ValuesWithoutBytesAreTheirJsonText) {
  for (const json& v :
       {json(nullptr), json("Command x not found"), json({{"a", {1, 2, 300}}}), json::array()}) {
    const WireBody body = encode_wire_body(v);
    EXPECT_EQ(body.content_type, kJsonType);
    EXPECT_EQ(body.head, dump_wire_json(v));
    EXPECT_TRUE(body.sections.empty());
  }
}

TEST(WireBody, AByteArrayIsItsOwnBytesWithoutACopy) {
  for (const std::size_t n : {0u, 1u, 65u, 100000u}) {
    json value = json::binary(ramp(n));
    // Taken before the move, so that the same address in the section afterwards proves the buffer
    // was handed over and not copied.
    const std::uint8_t* data = value.get_binary().data();
    const WireBody body = encode_wire_body(std::move(value));
    EXPECT_EQ(body.content_type, kBytesType);
    EXPECT_TRUE(body.head.empty());
    ASSERT_EQ(body.sections.size(), 1u);
    EXPECT_EQ(body.sections[0].data(), data);
    EXPECT_EQ(flat(body), ramp(n));
    EXPECT_EQ(body.size(), n);
  }
}

TEST(WireBody, ByteArraysInsideAValueFollowItsHeadInOrder) {
  // nlohmann's objects are sorted by key, so "a/b~" comes before "b" and its byte 9 is sent first,
  // although it is written second here. Paths are lists of names and indices, so a slash or an
  // empty key needs no escaping. The empty array still gets a section, of length 0.
  const json value = {
      {"b", json::array({1, json::binary(Bytes{0, 255}), {{"", json::binary({})}}})},
      {"a/b~", json::binary(Bytes{9})},
      {"n", nullptr}};
  const WireBody body = encode_wire_body(value);
  EXPECT_EQ(body.content_type, kFrameType);
  const std::string head =
      R"([{"a/b~":null,"b":[1,null,{"":null}],"n":null},[[["a/b~"],1],[["b",1],2],[["b",2,""],0]]])";
  // The number counts the head alone, without its own line and the newline after it.
  EXPECT_EQ(body.head, std::to_string(head.size()) + "\n" + head);
  Bytes expected = bytes_of(body.head);
  for (const std::uint8_t b : {9, 0, 255}) expected.push_back(b);
  EXPECT_EQ(flat(body), expected);
}

TEST(WireBody, AFrameReadsBackAsTheValue) {
  // Lengths of 70000, 4096 and 0 are mixed at different depths. The empty one must come back as a
  // byte array and not stay the null that held its place.
  const json value = {{"bytes", json::binary(ramp(70000))},
                      {"list", json::array({json::binary(ramp(4096)), "x", 2.5})},
                      {"deep", {{"deeper", {{"k", json::binary(Bytes{})}}}}},
                      {"text", "\xEE\x80\x80x"}};
  const WireBody body = encode_wire_body(value);
  auto back = decode_wire_body(kFrameType, flat(body));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, value);
}

TEST(WireBody, AnyOtherTypeIsReadAsJson) {
  const Bytes text = bytes_of(R"({"a":[1,2],"b":"c"})");
  // A missing or unknown content type falls back to JSON; it is not refused.
  for (const std::string_view type :
       {kJsonType, std::string_view("text/plain"), std::string_view()}) {
    auto v = decode_wire_body(type, text);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*v, json::parse(text));
  }
  auto bad = decode_wire_body(kJsonType, bytes_of("{"));
  EXPECT_FALSE(bad);
  // The parser's own message is passed on unchanged.
  EXPECT_EQ(bad.error(), parse_wire_json("{").error());
}

TEST(WireBody, MalformedFramesAreRefusedWithAReason) {
  // Writes the correct length for the head, so a case built with it fails for the fault it names
  // and not for a wrong length.
  const auto frame = [](std::string_view head, std::string_view rest = "") {
    return bytes_of(std::to_string(head.size()) + "\n" + std::string(head) + std::string(rest));
  };
  // The cases follow the decoding inward: the length line, the shape of the head, each section's
  // shape and place, and last the byte count. "99" claims more than the 9 characters that follow.
  // A section may replace a null but not the value 1. A length of 2 with one byte sent overruns
  // the frame, and a length of 1 with two bytes sent leaves one over.
  const struct {
    const char* name;
    Bytes body;
    std::string error;
  } cases[] = {
      {"no line", bytes_of("[null,[]]"), "a byte frame without a head"},
      {"a head longer than the frame", bytes_of("99\n[null,[]]"), "a byte frame without a head"},
      {"a length that is not a number", bytes_of("x\n[null,[]]"), "a byte frame without a head"},
      {"a head that is not a pair", frame(R"({"a":1})"),
       "a byte frame's head is not [value, sections]"},
      {"sections that are not a list", frame(R"([null,5])"),
       "a byte frame's head is not [value, sections]"},
      {"a section without a length", frame(R"([{"a":null},[[["a"]]]])"),
       "a byte frame's section is not [path, length]"},
      {"a path to nowhere", frame(R"([{"a":null},[[["b"],1]]])", "x"),
       "a byte frame's section has no place in its value"},
      {"a path to a value", frame(R"([{"a":1},[[["a"],1]]])", "x"),
       "a byte frame's section has no place in its value"},
      {"an index past the end", frame(R"([[null],[[[1],1]]])", "x"),
       "a byte frame's section has no place in its value"},
      {"a section past the end", frame(R"([{"a":null},[[["a"],2]]])", "x"),
       "a byte frame's sections overrun it"},
      {"bytes left over", frame(R"([{"a":null},[[["a"],1]]])", "xy"),
       "a byte frame holds more bytes than its sections"},
  };
  for (const auto& c : cases) {
    auto v = decode_wire_body(kFrameType, c.body);
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error(), c.error) << c.name;
  }
  auto bad_json = decode_wire_body(kFrameType, frame("[nul"));
  ASSERT_FALSE(bad_json);
  // Positions in the error count from the start of the head, not of the frame, as the text equals
  // that of parsing the head alone.
  EXPECT_EQ(bad_json.error(), parse_wire_json("[nul").error());
}

TEST(WireBody, OnlyTheBytesTypeMarksARawBody) {
  EXPECT_TRUE(is_bytes_type(kBytesType));
  EXPECT_FALSE(is_bytes_type(kJsonType));
  // A frame carries bytes too, but it needs decoding first and so does not count as raw.
  EXPECT_FALSE(is_bytes_type(kFrameType));
  EXPECT_FALSE(is_bytes_type(""));
}

}  // namespace
}  // namespace lumaquill::shell
