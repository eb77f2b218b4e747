/*
 * Checks that the bytes of a window text property come out as UTF-8 whichever of three encodings
 * they are tagged with. One table drives a single conversion call: plain UTF-8 and Latin-1 first,
 * then compound text, where escape sequences switch character sets mid-string, and finally damaged
 * input.
 */
#include "platform/capture/text_property.h"

#include <gtest/gtest.h>

namespace lumaquill::platform {
namespace {

using namespace std::string_literals;

TEST(TextPropertyTest, DecodesEachTypeIntoUtf8) {
  constexpr auto kUtf8 = TextEncoding::kUtf8;
  constexpr auto kLatin1 = TextEncoding::kLatin1;
  constexpr auto kCt = TextEncoding::kCompoundText;
  const struct {
    const char* what;
    // Some literals are split because a hex escape swallows every hex digit after it: "\xff"
    // followed directly by b would be read as one oversized escape.
    std::string bytes;
    TextEncoding type;
    // Ill-formed UTF-8 costs one U+FFFD per byte, so the cut sequence e2 9c gives two. A cut
    // double-byte character gives one, and a cut escape gives none. Extended segments carry their
    // length in two bytes, 128 * (first - 128) + (second - 128): 0x80 0x8c is 12, which covers the
    // ten-letter set name, the 0x02 and one text byte, leaving the "!" outside.
    std::string text;
  } cases[] = {
      {"UTF-8", "Grüße ✓", kUtf8, "Grüße ✓"},
      {"ill-formed UTF-8",
       "a\xff"
       "b\xed\xa0\x80"
       "c\xe2\x9c",
       kUtf8, "a\uFFFDb\uFFFD\uFFFD\uFFFDc\uFFFD\uFFFD"},
      {"UTF-8 above U+10FFFF and five-byte forms",
       "a\xf4\x90\x80\x80"
       "b\xf8\x88\x80\x80\x80",
       kUtf8, "a\uFFFD\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"STRING is Latin-1",
       "Gr\xfc\xdf"
       "e",
       kLatin1, "Grüße"},
      // Compound text as Xlib writes it in a UTF-8 locale (Xutf8TextListToTextProperty).
      {"Latin-1 needs no escape",
       "Gr\xfc\xdf"
       "e",
       kCt, "Grüße"},
      {"JIS X 0208 between ASCII",
       "Gr\xfc\xdf"
       "e \x1b$(B\"*\x1b(B \x1b$(BEl5~",
       kCt, "Grüße → 東京"},
      {"Greek right half, ASCII left", "\x1b-F\xd9mega", kCt, "Ωmega"},
      {"Cyrillic", "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", kCt, "Привет"},
      {"Latin-2 and Latin-1 in turn",
       "\x1b-B\xa3\x1b-A\xf3"
       "d\x1b-B\xbc",
       kCt, "Łódź"},
      {"Latin-9", "\x1b-b\xa4uro", kCt, "€uro"},
      {"kanji and kana", "\x1b$(BF|K\\8l$N%F%-%9%H", kCt, "日本語のテキスト"},
      {"JIS then GB 2312", "\x1b$(B2f\x1b$(ACG", kCt, "我们"},
      {"KS C 5601", "\x1b$(CGQ19>n", kCt, "한국어"},
      {"half-width katakana on the right", "\x1b)I\xb6\xc0\xb6\xc5", kCt, "ｶﾀｶﾅ"},
      {"UTF-8 segments", "ok \x1b%G\xe2\x9c\x93\x1b%@ \x1b%G\xf0\x9f\x98\x80\x1b%@", kCt, "ok ✓ 😀"},
      {"extended segment", "\x1b%/1\x80\x8ciso8859-14\x02\xa1!", kCt, "Ḃ!"},
      {"direction marks and controls",
       "\x9b"
       "1]a\tb\nc\x07\x9b]",
       kCt, "a\tb\nc"},
      // Broken input shows where something was lost, and loses nothing after it.
      {"unknown set",
       "\x1b-Zab\xe0"
       "c",
       kCt, "ab\uFFFDc"},
      {"cut double byte", "x\x1b$(BF", kCt, "x\uFFFD"},
      {"cut escape", "ab\x1b$", kCt, "ab"},
      {"unterminated UTF-8 segment", "\x1b%G\xc3\xa9\xff", kCt, "é\uFFFD"},
      {"UTF-8 segment above U+10FFFF", "\x1b%G\xf7\xbf\xbf\xbf\x1b%@!", kCt,
       "\uFFFD\uFFFD\uFFFD\uFFFD!"},
      {"extended segment without a name",
       "\x1b%/1\x80\x82"
       "ab"
       "c",
       kCt, "\uFFFDc"},
      {"empty", "", kCt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_property_to_utf8(c.bytes, c.type), c.text) << c.what;
  }
}

}  // namespace
}  // namespace lumaquill::platform
