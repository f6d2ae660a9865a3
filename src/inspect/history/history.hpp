// SPDX-License-Identifier: Apache-2.0
#pragma once
// history/: a server's snapshots over time, as the charts draw them.
//
// A server's history as the charts draw it: a series of values over time
// for each figure, broken where a counter was reset or the server
// restarted (a rate over such an interval would read as a drop), and the
// findings that appeared or went away between two snapshots.
#include <cstdint>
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

struct History {
  std::vector<Series> sizes;  // the total, then the largest databases
  Series xidAge;
  Series commitsPerSecond, rollbacksPerSecond;
  Series tempBytesPerHour;
  Series connections;
  Series statementSeconds;  // the top statements' time in each interval
  size_t breaks = 0;         // intervals left out for a reset or a restart
  std::vector<FindingEvent> findings;  // oldest first
};

// The databases drawn beside the total, the largest in the newest snapshot.
inline constexpr size_t kChartedDatabases = 5;

History historyOf(const ServerHistory& server);

}  // namespace inspect
