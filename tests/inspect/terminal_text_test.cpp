// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/terminal_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FitToWidth, EscapesAndCutsBetweenCharactersOnly) {
  struct Case {
    std::string in;
    size_t maxWidth;
    std::string text;
    size_t width;
  };
  const Case cases[] = {
      {"abc", 5, "abc", 3},
      {"ab", 2, "ab", 2},
      {"abc", 2, "a\u2026", 2},
      {"abcdef", 5, "abcd\u2026", 5},
      // An escape counts its characters and is never cut open.
      {"\x1b[31mred", 20, "\\x1b[31mred", 11},
      {"\x1b[31mred", 6, "\\x1b[\u2026", 6},
      {"\x1b[31m", 3, "\u2026", 1},
      {"a\nb\tc\x7f", 20, "a\\nb\\tc\\x7f", 11},
      {"\xff\xfe" "ab", 20, "\\xff\\xfeab", 10},
      {"x\xe2\x80", 20, "x\\xe2\\x80", 9},  // a character cut off in the snapshot
      {"\u202eevil", 20, "\\u202eevil", 10},  // bidirectional override: shown, not obeyed
      // Wide characters take two columns, combining marks none.
      {"\u65e5\u672c\u8a9e\u30c6\u30ad", 7, "\u65e5\u672c\u8a9e\u2026", 7},
      {"e\u0301e\u0301e\u0301", 2, "e\u0301\u2026", 2},
      {"e\u0301e\u0301e\u0301", 3, "e\u0301e\u0301e\u0301", 3},
      {"\U0001F418\U0001F418", 3, "\U0001F418\u2026", 3},
  };
  for (const Case& c : cases) {
    inspect::Fitted f = inspect::fitToWidth(c.in, c.maxWidth);
    EXPECT_EQ(f.text, c.text) << c.in;
    EXPECT_EQ(f.width, c.width) << c.in;
  }
}

}  // namespace
