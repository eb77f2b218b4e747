#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/base64.h"

namespace lumaquill {
namespace {

TEST(DecimalTextTest, ReadsOnlyPlainDecimals) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"29.97", 29.97}, {"+1.5", 1.5}, {"-0.5", -0.5}, {"1e3", 1000}, {"2.", 2},   {".5", 0.5},
      {"", {}},         {"1k", {}},    {" 1", {}},     {"1 ", {}},    {"inf", {}}, {"nan", {}},
      {"0x10", {}},     {"1e", {}},    {"+", {}},      {".", {}},     {"N/A", {}}, {"--1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal(c.text), c.value);
  }
  EXPECT_EQ(parse_decimal_f32("4.3"), 4.3f);
}

TEST(DecimalTextTest, WritesTheShortestPositionalText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2"},
      {1.5, "1.5"},
      {0.5, "0.5"},
      {12.25, "12.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-3, "-3"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text);
}

TEST(DecimalTextTest, Base64OfTheStandardsVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.bytes), c.text);
  EXPECT_EQ(base64_encode(std::string("\xff\xd8\xff\x00", 4)), "/9j/AA==");
}

}  // namespace
}  // namespace lumaquill
