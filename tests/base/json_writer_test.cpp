// SPDX-License-Identifier: Apache-2.0
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

struct EscapeCase {
  const char* name;
  std::string in;
  std::string want;  // without the surrounding quotes
};

TEST(AppendJsonString, Escaping) {
  const EscapeCase cases[] = {
      {"empty", "", ""},
      {"plain ascii and DEL", "select 1 /* ok */ \x7f", "select 1 /* ok */ \x7f"},
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"letter escapes", "\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
      {"other control bytes", std::string("\x00\x01\x1b\x1f", 4), "\\u0000\\u0001\\u001b\\u001f"},
      {"html characters", "<a>&amp;", "\\u003ca\\u003e\\u0026amp;"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"neighbours of the separators kept", "\u2027\u202a", "\u2027\u202a"},
      {"non-ascii kept", "é€𝄞\U0010FFFF\u00a0", "é€𝄞\U0010FFFF\u00a0"},
      {"stray continuation byte", "a\x80z", "a\\ufffdz"},
      {"invalid lead bytes", "\xc0\xc1\xf5\xff", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"overlong two bytes", "\xc0\xaf", "\\ufffd\\ufffd"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"last before surrogates kept", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"cut off at the end", "x\xe2\x82", "x\\ufffd\\ufffd"},
      {"cut off before ascii", "\xe2\x82" "a\xc3", "\\ufffd\\ufffda\\ufffd"},
      {"cut off four bytes before a valid one", "\xf0\x9f\x98é", "\\ufffd\\ufffd\\ufffdé"},
      {"cut-off separator", "\xe2\x80<", "\\ufffd\\ufffd\\u003c"},
      {"mixed", "é\x01\xff<\u2028\"", "é\\u0001\\ufffd\\u003c\\u2028\\\""},
  };
  for (const auto& c : cases) {
    std::string out = "prefix";
    base::appendJsonString(out, c.in);
    EXPECT_EQ(out, "prefix\"" + c.want + "\"") << c.name;
  }
}

struct LayoutCase {
  const char* name;
  std::function<void(base::JsonWriter&)> write;
  std::string want;
};

TEST(JsonWriter, Layout) {
  const LayoutCase cases[] = {
      {"scalar alone", [](auto& w) { w.integer(-42); }, "-42"},
      {"empty object", [](auto& w) { w.beginObject(); w.endObject(); }, "{}"},
      {"empty array", [](auto& w) { w.beginArray(); w.endArray(); }, "[]"},
      {"object of scalars",
       [](auto& w) {
         w.beginObject();
         w.key("s"); w.string("v");
         w.key("i"); w.integer(std::numeric_limits<int64_t>::min());
         w.key("t"); w.boolean(true);
         w.key("f"); w.boolean(false);
         w.key("n"); w.null();
         w.endObject();
       },
       "{\n \"s\": \"v\",\n \"i\": -9223372036854775808,\n \"t\": true,\n \"f\": false,\n \"n\": null\n}"},
      {"nested and empty containers",
       [](auto& w) {
         w.beginObject();
         w.key("a"); w.beginArray();
           w.beginArray(); w.endArray();
           w.beginObject(); w.key("k<"); w.integer(0); w.endObject();
           w.beginArray(); w.null(); w.string(""); w.endArray();
         w.endArray();
         w.key("o"); w.beginObject(); w.endObject();
         w.endObject();
       },
       "{\n \"a\": [\n  [],\n  {\n   \"k\\u003c\": 0\n  },\n  [\n   null,\n   \"\"\n  ]\n ],\n \"o\": {}\n}"},
  };
  for (const auto& c : cases) {
    std::string out;
    base::JsonWriter w(out);
    c.write(w);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(JsonWriter, DeepNestingIndentsEveryLevel) {
  const size_t depth = 100;
  std::string out;
  base::JsonWriter w(out);
  for (size_t i = 0; i < depth; ++i) w.beginArray();
  w.integer(7);
  for (size_t i = 0; i < depth; ++i) w.endArray();

  std::string want;
  for (size_t i = 0; i < depth; ++i) want += (i ? "\n" + std::string(i, ' ') : "") + "[";
  want += "\n" + std::string(depth, ' ') + "7";
  for (size_t i = depth; i-- > 0;) want += "\n" + std::string(i, ' ') + "]";
  EXPECT_EQ(out, want);
}

}  // namespace
