// SPDX-License-Identifier: Apache-2.0
#pragma once
// history/: a server's snapshots over time, as the charts draw them.
//
// A server's history as the charts draw it: a series of values over time
// for each figure, broken where a counter was reset or the server
// restarted (a rate over such an interval would read as a drop), and the
// findings that appeared or went away between two snapshots.
#include <cstdint>
#include <string_view>
#include <vector>

#include "inspect/fleet/fleet.hpp"
#include "inspect/history/series.hpp"

namespace inspect {

struct FindingEvent {
  int64_t at;
  bool appeared;  // or went away
  checks::Id check;
  Severity severity;
};

// How a chart's axis writes its values.
enum class Axis { Bytes, Count, PerSecond, BytesPerHour, Seconds };

// A chart of a server's history: its lines over time.
struct Chart {
  std::string_view key;    // what tests and formats know it by: "commits"
  std::string_view title;  // "Commits and rollbacks per second"
  std::vector<Series> lines;
  Axis axis;
  bool perInterval;  // a rate over each interval: broken where counters started again
};

struct History {
  std::vector<Chart> charts;  // in the order of the table of charts (history.cpp)
  size_t breaks = 0;          // intervals left out for a reset or a restart
  std::vector<FindingEvent> findings;  // oldest first

  // The chart of key, which every history has.
  const Chart& chart(std::string_view key) const;
};

// The databases drawn beside the total, the largest in the newest snapshot.
inline constexpr size_t kChartedDatabases = 5;

History historyOf(const ServerHistory& server);

}  // namespace inspect
