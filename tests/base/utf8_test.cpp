// SPDX-License-Identifier: Apache-2.0
#include "base/utf8.hpp"

#include <gtest/gtest.h>

TEST(TrimSpace, UnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  db  ", "db"},
      {"\u00a0\u3000db\u2028", "db"},    // no-break space, ideographic space, line separator
      {"a b", "a b"},                      // inside stays
      {"\xc2 db", "\xc2 db"},              // a broken sequence is not white space
      {"db\xe2\x80", "db\xe2\x80"},        // nor is a cut-off one at the end
      {"\xc0\xa0x", "\xc0\xa0x"},          // nor an overlong space
      {"\u00e9 ", "\u00e9"},               // a non-space character before it is kept whole
  };
  for (const auto& c : cases) EXPECT_EQ(base::trimSpace(c.in), c.want) << c.in;
}
