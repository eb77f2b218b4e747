/*
 * Checks the conversion between numbers and decimal text, which must use a point whatever the
 * process locale says, and base64 encoding. The parsing and writing tables run first, then the
 * same functions are tried under a locale with a decimal comma. Results are compared with exact
 * values or with printf, not within a tolerance.
 */
#include "base/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#include "base/base64.h"
#include "scoped_locale.h"

namespace lumaquill {
namespace {

TEST(DecimalTextTest, ReadsOnlyPlainDecimals) {
  // An empty optional marks a refused text. The whole text has to be a number, so surrounding
  // spaces, a unit, hex, inf and nan are refused, while "2." and ".5" are accepted.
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
  // The text has just enough digits to read back as the same double, which is why 0.1 + 0.2 needs
  // seventeen. Large and small values are written out without an exponent.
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

TEST(DecimalTextTest, FixedDecimalsAreThoseOfPrintfInTheCLocale) {
  // Values such as 0.5, 2.5 and 0.125 lie exactly halfway at some digit count, so they show
  // whether ties are rounded as printf does it.
  const double values[] = {0,     0.5,  2.5,       3.5, 0.125, 10.0 / 3, 2 * (10.0 / 3),
                           -0.25, 1e-5, 12345.6789};
  for (const double value : values) {
    for (int digits = 0; digits <= 4; ++digits) {
      char printed[64];
      std::snprintf(printed, sizeof printed, "%.*f", digits, value);
      EXPECT_EQ(fixed_decimal(value, digits), printed) << value << " to " << digits;
    }
  }
}

TEST(DecimalTextTest, WritesAndReadsPointsUnderADecimalCommaLocale) {
  const testing::ScopedLocale german(testing::kDecimalCommaLocale);
  ASSERT_TRUE(german.ok()) << testing::kDecimalCommaLocale
                           << " is not installed (scripts/setup.sh generates it)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // what printf and strtod now use
  EXPECT_EQ(fixed_decimal(0.5, 3), "0.500");
  EXPECT_EQ(fixed_decimal(0.25, 4), "0.2500");
  EXPECT_EQ(shortest_decimal(1.5), "1.5");
  // Simply widening 44.3f gives about 44.2999992, which is not the double 44.3. The result must be
  // the double nearest to the float's shortest text.
  EXPECT_EQ(shortest_double(44.3f), 44.3);
  EXPECT_EQ(parse_decimal("29.97"), 29.97);
  EXPECT_EQ(parse_decimal("29,97"), std::nullopt);
  EXPECT_EQ(parse_decimal_f32("1.25"), 1.25f);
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
  // The length is given because the last byte is zero and would otherwise end the string after
  // three bytes. That fourth byte alone becomes "AA==".
  EXPECT_EQ(base64_encode(std::string("\xff\xd8\xff\x00", 4)), "/9j/AA==");
}

}  // namespace
}  // namespace lumaquill
