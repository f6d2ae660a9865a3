// SPDX-License-Identifier: Apache-2.0
#include "base/quote.hpp"

#include <gtest/gtest.h>

TEST(Quote, Text) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"64 GB", R"("64 GB")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"it's", R"("it's")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xc2\x85|\xc2\xa0|\xe2\x80\x8b|\xe2\x80\xa8|\xef\xbb\xbf", R"("\u0085|\u00a0|\u200b|\u2028|\ufeff")"},
      {"\xf3\xa0\x80\x81|\xf4\x8f\xbf\xbf", R"("\U000e0001|\U0010ffff")"},
      // Invalid UTF-8: stray continuation, truncated sequence, overlong form, surrogate.
      {"a\x80z|\xe2\x82|\xc0\xaf|\xed\xa0\x80", R"("a\x80z|\xe2\x82|\xc0\xaf|\xed\xa0\x80")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::quote(c.in), c.out) << c.out;
}

// What a hostile server or service may send, as the terminal gets it.
TEST(TerminalSafe, EscapesWhatCouldSteerATerminal) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"15.0\x1b]0;owned\a\x1b[8m", "15.0\\x1b]0;owned\\a\\x1b[8m"},
      {"line\nbreak\ttab\r", "line\\nbreak\\ttab\\r"},
      {"C1 \xc2\x9b and a bare \x9b byte", "C1 \\u009b and a bare \\x9b byte"},
      {"right-to-left \xe2\x80\xae override", "right-to-left \\u202e override"},
      {"quotes \" and back\\slashes stay, so does \xc3\xa9", "quotes \" and back\\slashes stay, so does \xc3\xa9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::terminalSafe(c.in), c.want) << c.in;
}

TEST(QuoteByte, PrintableEscapedAndNonAscii) {
  struct Case {
    unsigned char b;
    const char* want;
  } cases[] = {
      {'T', "'T'"},        {'E', "'E'"},         {'"', "'\"'"},        {' ', "' '"},
      {'\'', "'\\''"},     {'\\', "'\\\\'"},     {'\n', "'\\n'"},      {'\t', "'\\t'"},
      {0x00, "'\\x00'"},   {0x1b, "'\\x1b'"},    {0x7f, "'\\x7f'"},    {0x80, "'\\u0080'"},
      {0x85, "'\\u0085'"}, {0xa0, "'\\u00a0'"},  {0xad, "'\\u00ad'"},  {0xe9, "'\u00e9'"},
      {0xa1, "'\u00a1'"},  {0xff, "'\u00ff'"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::quoteByte(c.b), c.want) << int(c.b);
}
