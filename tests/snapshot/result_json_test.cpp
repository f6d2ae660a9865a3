// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "pg/result.hpp"
#include "snapshot/result_json.hpp"
#include "support/result_rows.hpp"

namespace {

using testsupport::makeResult;
using testsupport::Rows;
using testsupport::valuesOf;
constexpr std::nullopt_t N = std::nullopt;

TEST(ResultJSON, Marshal) {
  struct Case {
    const char* name;
    pg::Result r;
    std::string want;
  };
  const Case cases[] = {
      {"nothing", pg::Result{}, "{\n \"cols\": [],\n \"rows\": []\n}"},
      {"columns without rows", makeResult({"a", "b"}, {}),
       "{\n \"cols\": [\n  \"a\",\n  \"b\"\n ],\n \"rows\": []\n}"},
      {"null, empty and escaped values", makeResult({"v"}, {{"1"}, {N}, {""}, {"a<b\n"}, {}}),
       "{\n \"cols\": [\n  \"v\"\n ],\n \"rows\": [\n  [\n   \"1\"\n  ],\n  [\n   null\n  ],\n"
       "  [\n   \"\"\n  ],\n  [\n   \"a\\u003cb\\n\"\n  ],\n  []\n ]\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot::resultJson(c.r), c.want) << c.name;
}

TEST(ResultJSON, SizeHintIsExactWithoutEscapes) {
  const pg::Result results[] = {
      pg::Result{},
      makeResult({"a"}, {}),
      makeResult({"name", "setting", "x"}, {{"max_connections", "100", N}, {}, {"", "é", "1", "extra"}}),
  };
  for (size_t depth : {0, 1, 5}) {
    for (const auto& r : results) {
      std::string out;
      base::JsonWriter w(out);
      for (size_t i = 0; i < depth; ++i) w.beginArray();
      size_t before = out.size() + (depth ? depth + 1 : 0);  // the line break and indentation before it
      snapshot::writeResult(w, r);
      EXPECT_EQ(out.size() - before, snapshot::resultJsonSize(r, depth)) << "depth " << depth << " cols " << r.cols.size();
    }
  }
}

TEST(ResultJSON, Unmarshal) {
  struct Case {
    const char* name;
    const char* json;
    std::vector<std::string> cols;
    Rows rows;
  };
  const Case cases[] = {
      {"short rows padded with nulls", R"({"cols": ["a", "b", "c"], "rows": [["1"], [], ["1", null, "3"]]})",
       {"a", "b", "c"}, {{"1", N, N}, {N, N, N}, {"1", N, "3"}}},
      {"null row is a row without values", R"({"cols": ["a", "b"], "rows": [null]})", {"a", "b"}, {{N, N}}},
      {"longer row kept", R"({"cols": ["a"], "rows": [["1", "2", null]]})", {"a"}, {{"1", "2", N}}},
      {"escapes decoded", R"({"cols": ["\u003c"], "rows": [["a\nb\u2028", ""]]})", {"<"}, {{"a\nb\u2028", ""}}},
      {"missing, null and other members", R"({"cols": null, "extra": {"rows": 1}})", {}, {}},
      {"null document", "null", {}, {}},
  };
  for (const auto& c : cases) {
    pg::Result r = makeResult({"old"}, {{"x"}});
    ASSERT_TRUE(snapshot::readResult(r, c.json)) << c.name;
    EXPECT_EQ(r.cols, c.cols) << c.name;
    EXPECT_EQ(valuesOf(r), c.rows) << c.name;
    ASSERT_NE(r.index, nullptr) << c.name;
    EXPECT_EQ(r.index->size(), c.cols.size()) << c.name;
  }
}

TEST(ResultJSON, UnmarshalIndexTakesLaterDuplicate) {
  pg::Result r;
  ASSERT_TRUE(snapshot::readResult(r, R"({"cols": ["a", "b", "a"], "rows": [["1", "2", "3"]]})"));
  ASSERT_NE(r.index, nullptr);
  EXPECT_EQ(r.index->at("a"), 2u);
  EXPECT_EQ(r.index->at("b"), 1u);
  EXPECT_EQ(r.cols, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(ResultJSON, UnmarshalErrorLeavesResultUnchanged) {
  struct Case {
    const char* json;
    std::string want;  // the start of the error text
  };
  const Case cases[] = {
      {"", "parse error"},
      {R"({"cols": ["a"])", "parse error"},
      {R"({"cols": []} x)", "parse error"},
      {"{\"cols\": [\"\xff\"]}", "parse error"},
      {"[]", "cannot read result: expected an object, found array"},
      {R"({"cols": "a"})", "cannot read \"cols\": expected an array, found string"},
      {R"({"cols": ["a", 1]})", "cannot read \"cols\"[1]: expected a string, found number"},
      {R"({"rows": ["x"]})", "cannot read \"rows\"[0]: expected an array, found string"},
      {R"({"rows": [[], [null, true]]})", "cannot read \"rows\"[1][1]: expected a string or null, found boolean"},
      {R"({"cols": ["a"], "rows": {"0": ["1"]}})", "cannot read \"rows\": expected an array, found object"},
  };
  for (const auto& c : cases) {
    pg::Result r = makeResult({"old"}, {{"x"}, {N}});
    auto before = r.index;
    auto read = snapshot::readResult(r, c.json);
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().text().substr(0, c.want.size()), c.want) << c.json;
    EXPECT_EQ(r.cols, std::vector<std::string>{"old"}) << c.json;
    EXPECT_EQ(valuesOf(r), (Rows{{"x"}, {N}})) << c.json;
    EXPECT_EQ(r.index, before) << c.json;
  }
}

TEST(ResultJSON, RoundTrip) {
  pg::Result in = makeResult({"a", "", "a"}, {{"t", N, ""}, {"\"\\\x01\t<é\u2029", "10", N}});
  pg::Result out;
  ASSERT_TRUE(snapshot::readResult(out, snapshot::resultJson(in)));
  EXPECT_EQ(out.cols, in.cols);
  EXPECT_EQ(valuesOf(out), valuesOf(in));
}

}  // namespace
