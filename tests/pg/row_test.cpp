// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>

#include "pg/result.hpp"

TEST(Row, AccessorsByColumnName) {
  // "dup" appears twice: lookups use the right-most one. The row carries one
  // value fewer than there are columns, so "short" has none.
  std::vector<std::string> cols = {"dup", "i", "f", "neg", "e", "abc", "nul", "dup", "big", "inf", "b1", "b2",
                                   "b3", "B", "yes", "one", "plus", "short"};
  std::vector<pg::Value> vals = {"left", "42", "3.99", "-12.9", "1e3", "abc", std::nullopt, "on", "1e19", "inf",
                                 "t", "true", "TRUE", "T", "yes", "1", "+7"};
  pg::Row row(pg::makeIndex(cols), vals);

  struct Case {
    const char* col;
    std::string str;
    int64_t i;
    bool b;
    bool has;
  } cases[] = {
      {"dup", "on", 0, true, true},       {"i", "42", 42, false, true},
      {"f", "3.99", 3, false, true},      {"neg", "-12.9", -12, false, true},
      {"e", "1e3", 1000, false, true},    {"abc", "abc", 0, false, true},
      {"nul", "", 0, false, false},       {"big", "1e19", 0, false, true},
      {"inf", "inf", 0, false, true},     {"b1", "t", 0, true, true},
      {"b2", "true", 0, true, true},      {"b3", "TRUE", 0, false, true},
      {"B", "T", 0, false, true},         {"yes", "yes", 0, false, true},
      {"one", "1", 1, false, true},       {"plus", "+7", 7, false, true},
      {"short", "", 0, false, false},     {"missing", "", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(row.str(c.col), c.str);
    EXPECT_EQ(row.integer(c.col), c.i);
    EXPECT_EQ(row.boolean(c.col), c.b);
    EXPECT_EQ(row.has(c.col), c.has);
  }
  EXPECT_EQ(pg::Row().str("x"), "");  // a row without an index
}

// number() tells text that is no number (nullopt) from a number no counter
// holds (0); integer() reads both as 0.
TEST(Row, IntOnEdgesOfTheRange) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", 0},
      {"-9.3e18", 0},                     {"nan", 0},                           {"", std::nullopt},
      {"+-1", std::nullopt},              {" 1", std::nullopt},                 {"-0.5", 0},
      {"1.7e5", 170000},                  {"129999.9", 129999},                 {"16x", std::nullopt},
  };
  for (const auto& c : cases) {
    pg::Row row(pg::makeIndex({"v"}), {std::string(c.text)});
    EXPECT_EQ(row.number("v"), c.want) << c.text;
    EXPECT_EQ(row.integer("v"), c.want.value_or(0)) << c.text;
  }
}
