// SPDX-License-Identifier: Apache-2.0
#include "base/duration.hpp"

#include <gtest/gtest.h>

#include <limits>

using base::Duration;

namespace {
constexpr int64_t kS = 1000000000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
}  // namespace

TEST(Duration, ParsesValidTexts) {
  const struct {
    const char* in;
    int64_t ns;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"90s", 90 * kS},
      {"1.5m", 90 * kS},
      {"2m30s", 150 * kS},
      {"1h2m3s4ms5us6ns", 3723 * kS + 4005006},
      {"-1.5h", -5400 * kS},
      {"+5s", 5 * kS},
      {".5s", kS / 2},
      {"1.s", kS},
      {"0s", 0},
      {"3\u00b5s", 3000},
      {"3\u03bcs", 3000},
      {"100ns", 100},
      {"1.0000000000000000000000001s", kS},
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
  };
  for (const auto& c : cases) {
    auto d = base::parseDuration(c.in);
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().text();
    EXPECT_EQ(d->count(), c.ns) << c.in;
  }
}

TEST(Duration, RejectsInvalidTexts) {
  for (const char* in : {"", "-", "+", "00", "1", "s", ".s", ".", "1x", "1sm", "1s2", "1 s", " 1s", "1s ", "1S",
                         "1e3s", "--1s", "9223372036854775808ns", "-9223372036854775809ns", "2562048h",
                         "9223372036854775807ns1ns", "99999999999999999999s"}) {
    EXPECT_FALSE(base::parseDuration(in).has_value()) << in;
  }
}

TEST(Duration, Formats) {
  const struct {
    int64_t ns;
    const char* out;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1500, "1.5\u00b5s"},
      {90000000, "90ms"},
      {1500000000, "1.5s"},
      {60 * kS, "1m0s"},
      {90 * kS, "1m30s"},
      {7200 * kS, "2h0m0s"},
      {3723 * kS + 4005006, "1h2m3.004005006s"},
      {-3000, "-3\u00b5s"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::formatDuration(Duration{c.ns}), c.out) << c.ns;
}
