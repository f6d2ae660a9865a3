// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/html_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HtmlText, MarkupCharactersBecomeReferencesAndInvisibleOnesVisible) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text, 100% ASCII", "plain text, 100% ASCII"},
      {"<script>", "&lt;script&gt;"},
      {"a & b", "a &amp; b"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"&amp;", "&amp;amp;"},
      {"tab\tnew\nline\r", "tab\\tnew\\nline\\r"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"\u00e9\u65e5\U0001F418", "\u00e9\u65e5\U0001F418"},
      {"\u202eevil\u200b\u2028", "\\u202eevil\\u200b\\u2028"},
      {"\xff\xc3", "\\xff\\xc3"},
      {"x\xe2\x80<", "x\\xe2\\x80&lt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(inspect::html(c.in), c.out) << c.in;
}

}  // namespace
