/*
 * Checks the explanation given when text cannot go on the clipboard; an empty explanation means
 * the text is acceptable.
 */
#include "platform/clipboard/gtk_clipboard.h"

#include <gtest/gtest.h>

namespace lumaquill::platform {
namespace {

using namespace std::string_literals;

TEST(ClipboardTextTest, SaysWhyTextCannotBeOffered) {
  // Compared in full, so the wording is part of what is tested. Empty text counts as acceptable.
  const std::string nul =
      "the text contains a NUL character (U+0000), which clipboard text cannot hold";
  const std::string not_utf8 = "the text is not valid UTF-8";
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", ""},     {"hé ✓\n\ttabs", ""},  {"a\0b"s, nul},
      {"\0"s, nul}, {"caf\xe9", not_utf8}, {"\xed\xa0\x80", not_utf8},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(clipboard_text_problem(c.text), c.problem) << c.text;
}

}  // namespace
}  // namespace lumaquill::platform
