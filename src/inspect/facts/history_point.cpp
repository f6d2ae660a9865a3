// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/history_point.hpp"

#include <algorithm>
#include <functional>

namespace inspect {

HistoryPoint historyPoint(const Summary& s) {
  HistoryPoint p;
  p.takenAt = s.takenAt.value_or(0);
  p.started = s.started;
  p.databaseSizes = s.databaseSizes;
  if (!s.databaseSizes.empty()) {
    int64_t sum = 0;
    for (const Reading& r : s.databaseSizes) sum = __builtin_add_overflow(sum, r.value, &sum) ? INT64_MAX : sum;
    p.totalBytes = sum;
  }
  for (const Reading& r : s.xidAges) p.oldestXidAge = std::max(p.oldestXidAge.value_or(r.value), r.value);
  for (const DatabaseActivity& a : s.activity) {
    auto counter = [&](Counter c) { return a.counters[static_cast<size_t>(c)]; };
    p.counters.push_back({a.database, a.statsReset, counter(Counter::Commits), counter(Counter::Rollbacks), counter(Counter::TempBytes)});
  }
  std::sort(p.counters.begin(), p.counters.end(),
            [](const DatabaseCounters& a, const DatabaseCounters& b) { return a.database < b.database; });
  p.connections = s.connectionsInUse;
  if (s.statements) {
    p.statements.emplace();
    for (const StatementTotals& t : *s.statements) {
      p.statements->push_back({std::hash<std::string>{}(t.database + '\0' + t.query), t.totalMs});
    }
    std::sort(p.statements->begin(), p.statements->end(),
              [](const StatementTime& a, const StatementTime& b) { return a.key < b.key; });
  }
  for (const FindingRow& f : s.findings) {
    std::pair<checks::Id, Severity> key{f.check, f.severity};
    if (std::find(p.findings.begin(), p.findings.end(), key) == p.findings.end()) p.findings.push_back(key);
  }
  return p;
}

}  // namespace inspect
