#include "base/quote_byte.hpp"

#include <gtest/gtest.h>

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
