// SPDX-License-Identifier: Apache-2.0
#pragma once
// Growth and where it leads, as the comparison of two snapshots and a
// server's history both work them out: a figure's change per day over an
// interval, and the days until it reaches a mark at that pace. In doubles,
// so that no two int64 figures overflow.
#include <cstdint>

#include "inspect/facts/timestamps.hpp"

namespace inspect {

// The change from before to after over seconds (more than 0), per day.
inline double growthPerDay(int64_t before, int64_t after, double seconds) {
  return (static_cast<double>(after) - static_cast<double>(before)) * kSecondsPerDay / seconds;
}

// The days until value, growing perDay (more than 0), reaches mark.
inline double daysToReach(int64_t value, int64_t mark, double perDay) {
  return (static_cast<double>(mark) - static_cast<double>(value)) / perDay;
}

}  // namespace inspect
