// SPDX-License-Identifier: Apache-2.0
#include "inspect/history_point.hpp"

#include <algorithm>
#include <functional>

namespace inspect {
namespace {

// The sum of one counter over every database; none when one lacks it.
std::optional<int64_t> total(const std::vector<DatabaseActivity>& activity, Counter c) {
  if (activity.empty()) return std::nullopt;
  int64_t sum = 0;
  for (const DatabaseActivity& a : activity) {
    const auto& v = a.counters[static_cast<size_t>(c)];
    if (!v || __builtin_add_overflow(sum, *v, &sum)) return std::nullopt;
  }
  return sum;
}

}  // namespace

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
  p.commits = total(s.activity, Counter::Commits);
  p.rollbacks = total(s.activity, Counter::Rollbacks);
  p.tempBytes = total(s.activity, Counter::TempBytes);
  for (const DatabaseActivity& a : s.activity) p.counterEpoch += a.database + '\0' + a.statsReset + '\0';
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
