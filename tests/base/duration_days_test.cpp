// SPDX-License-Identifier: Apache-2.0
// Durations in days, for the inspector's ages and windows; the collector's
// durations stop at hours.
#include <gtest/gtest.h>

#include <chrono>

#include "base/duration.hpp"

namespace {

using namespace std::chrono_literals;

TEST(DurationInDays, ReadsDaysWithTheOtherUnits) {
  const struct {
    const char* in;
    base::Duration d;
  } cases[] = {
      {"2d", 48h},
      {"1.5d", 36h},
      {"1d12h", 36h},
      {"-1d", -24h},
      {"90m", 90min},
      {"106751d23h47m16.854775807s", base::Duration::max()},
  };
  for (const auto& c : cases) {
    auto d = base::parseDuration(c.in, base::LongestUnit::Day);
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().text();
    EXPECT_EQ(*d, c.d) << c.in;
  }
  for (const char* in : {"d", "1D", "1 d", "1dd", "106752d", "1d-1h"}) {
    EXPECT_FALSE(base::parseDuration(in, base::LongestUnit::Day).has_value()) << in;
  }
  EXPECT_EQ(base::parseDuration("1d").error().text(), "unknown unit in duration \"1d\"");
}

}  // namespace
