// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/numbers.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Numbers, SizesAsPostgresWritesThemAndAsPeopleReadThem) {
  const std::pair<std::string, std::optional<int64_t>> sizes[] = {
      {"8192 bytes", 8192},   {"45 kB", 45 * 1024},     {"12 MB", 12 << 20}, {"3 GB", int64_t{3} << 30},
      {"2 TB", int64_t{2} << 40}, {"1.5 GB", int64_t{3} << 29}, {"4096", 4096},  {"-8 kB", -8192},
      {"12 mb", std::nullopt}, {"MB", std::nullopt},    {"12  MB", std::nullopt}, {"", std::nullopt},
      {"9000000 PB", std::nullopt},
  };
  for (const auto& [text, bytes] : sizes) EXPECT_EQ(inspect::parsePrettySize(text), bytes) << text;

  const std::pair<int64_t, std::string> readable[] = {
      {0, "0 bytes"},          {1, "1 byte"},           {1023, "1023 bytes"},    {1024, "1.0 kB"},
      {10239, "10 kB"},        {1048575, "1.0 MB"},     {int64_t{3} << 29, "1.5 GB"}, {-2048, "-2.0 kB"},
      {INT64_MAX, "8.0 EB"},   {INT64_MIN, "-8.0 EB"},
  };
  for (const auto& [n, text] : readable) EXPECT_EQ(inspect::formatBytes(n), text) << n;

  EXPECT_EQ(inspect::groupDigits(0), "0");
  EXPECT_EQ(inspect::groupDigits(999), "999");
  EXPECT_EQ(inspect::groupDigits(-1234567), "-1,234,567");
  EXPECT_EQ(inspect::groupDigits(INT64_MIN), "-9,223,372,036,854,775,808");
  EXPECT_EQ(inspect::remainderOf(INT64_MAX, {INT64_MIN, INT64_MIN}), INT64_MAX);
  EXPECT_EQ(inspect::remainderOf(INT64_MIN, {INT64_MAX}), 0);
  EXPECT_EQ(inspect::remainderOf(INT64_MAX, {INT64_MAX, INT64_MIN, 2}), INT64_MAX - 1);
  EXPECT_EQ(inspect::difference(INT64_MAX, -1), std::nullopt);
  EXPECT_EQ(inspect::difference(INT64_MIN, INT64_MIN), 0);
}

// A column's unit, where only its name tells it, is shown with its value.
TEST(InspectNumbers, CellsOfColumnsWithAUnit) {
  const struct {
    const char* column;
    const char* value;
    const char* shown;  // "" for as it stands
  } kCases[] = {
      {"retained_bytes", "1536", "1.5 kB"}, {"bytes", "12 MB", ""}, {"size", "1536", ""},
      {"up", "63", "63 s"},                 {"lag_s", "86400", "86,400 s"}, {"setup", "63", ""},
  };
  for (const auto& c : kCases) {
    auto readable = inspect::readableCell(c.column, c.value);
    EXPECT_EQ(readable ? readable->text : "", c.shown) << c.column << " " << c.value;
  }
}

}  // namespace
