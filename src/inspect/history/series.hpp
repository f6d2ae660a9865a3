// SPDX-License-Identifier: Apache-2.0
#pragma once
// A figure over time, as a history holds it and a line chart draws it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspect {

// A value at a time (seconds since 1970); none breaks the line there.
struct SeriesPoint {
  int64_t at;
  std::optional<double> value;
};

struct Series {
  std::string name;                 // a database, or what the series counts
  std::vector<SeriesPoint> points;  // oldest first
};

}  // namespace inspect
