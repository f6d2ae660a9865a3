// SPDX-License-Identifier: Apache-2.0
#include "inspect/history/history.hpp"

#include <algorithm>

namespace inspect {
namespace {

bool restarted(const HistoryPoint& a, const HistoryPoint& b) {
  return !a.started.empty() && !b.started.empty() && a.started != b.started;
}

// Calls each(before, after) for the counters of every database in both.
template <typename Each>
void forCommonDatabases(const HistoryPoint& a, const HistoryPoint& b, Each each) {
  auto i = a.counters.begin();
  for (const DatabaseCounters& after : b.counters) {
    while (i != a.counters.end() && i->database < after.database) ++i;
    if (i != a.counters.end() && i->database == after.database) each(*i, after);
  }
}

constexpr std::optional<int64_t> DatabaseCounters::*kRated[] = {&DatabaseCounters::commits, &DatabaseCounters::rollbacks,
                                                                &DatabaseCounters::tempBytes};

// The counters of b go on from those of a: the server did not start again,
// and no database's statistics were reset or went back. A database that
// came or went is simply not in the sum.
bool countersGoOn(const HistoryPoint& a, const HistoryPoint& b) {
  bool goOn = !restarted(a, b);
  forCommonDatabases(a, b, [&](const DatabaseCounters& before, const DatabaseCounters& after) {
    if (before.statsReset != after.statsReset) goOn = false;
    for (auto c : kRated) {
      if (before.*c && after.*c && *(after.*c) < *(before.*c)) goOn = false;
    }
  });
  return goOn;
}

// How much a counter grew from a to b over the databases in both, per
// `per` seconds; none where no database has it in both.
std::optional<double> rate(const HistoryPoint& a, const HistoryPoint& b, std::optional<int64_t> DatabaseCounters::*c, double per) {
  double grown = 0;
  bool any = false;
  forCommonDatabases(a, b, [&](const DatabaseCounters& before, const DatabaseCounters& after) {
    if (!(before.*c) || !(after.*c)) return;
    grown += static_cast<double>(*(after.*c) - *(before.*c));
    any = true;
  });
  if (!any) return std::nullopt;
  return grown / static_cast<double>(b.takenAt - a.takenAt) * per;
}

// The top statements' time from a to b in seconds, over the statements in
// both lists; none where one went back (pg_stat_statements was reset).
std::optional<double> statementSeconds(const HistoryPoint& a, const HistoryPoint& b) {
  if (!a.statements || !b.statements) return std::nullopt;
  double ms = 0;
  auto i = a.statements->begin();
  for (const StatementTime& s : *b.statements) {
    while (i != a.statements->end() && i->key < s.key) ++i;
    if (i == a.statements->end() || i->key != s.key) continue;  // new in the list: its time is not the interval's
    if (s.totalMs < i->totalMs) return std::nullopt;
    ms += s.totalMs - i->totalMs;
  }
  return ms / 1000;
}

template <typename Value>
Series gauge(std::string name, const std::vector<HistoryPoint>& points, Value value) {
  Series s{std::move(name), {}};
  for (const HistoryPoint& p : points) {
    if (auto v = value(p)) s.points.push_back({p.takenAt, static_cast<double>(*v)});
  }
  return s;
}

void addSizes(History& h, const ServerHistory& server) {
  const auto& points = server.points;
  h.sizes.push_back(gauge("all databases", points, [](const HistoryPoint& p) { return p.totalBytes; }));
  std::vector<Reading> largest = server.latest.databaseSizes;
  std::stable_sort(largest.begin(), largest.end(), [](const Reading& a, const Reading& b) { return a.value > b.value; });
  if (largest.size() > kChartedDatabases) largest.resize(kChartedDatabases);
  for (const Reading& db : largest) {
    h.sizes.push_back(gauge(db.name, points, [&](const HistoryPoint& p) -> std::optional<int64_t> {
      for (const Reading& r : p.databaseSizes) {
        if (r.name == db.name) return r.value;
      }
      return std::nullopt;
    }));
  }
}

void addRates(History& h, const std::vector<HistoryPoint>& points) {
  h.commitsPerSecond.name = "commits";
  h.rollbacksPerSecond.name = "rollbacks";
  h.tempBytesPerHour.name = "temporary files";
  h.statementSeconds.name = "top statements";
  for (size_t i = 1; i < points.size(); ++i) {
    const HistoryPoint &a = points[i - 1], &b = points[i];
    if (b.takenAt <= a.takenAt) continue;
    bool goOn = countersGoOn(a, b);
    auto counted = [&](std::optional<int64_t> DatabaseCounters::*c, double per) {
      return goOn ? rate(a, b, c, per) : std::nullopt;
    };
    h.commitsPerSecond.points.push_back({b.takenAt, counted(&DatabaseCounters::commits, 1)});
    h.rollbacksPerSecond.points.push_back({b.takenAt, counted(&DatabaseCounters::rollbacks, 1)});
    h.tempBytesPerHour.points.push_back({b.takenAt, counted(&DatabaseCounters::tempBytes, 3600)});
    h.statementSeconds.points.push_back({b.takenAt, restarted(a, b) ? std::nullopt : statementSeconds(a, b)});
    if (!goOn) ++h.breaks;
  }
}

void addFindingEvents(History& h, const std::vector<HistoryPoint>& points) {
  for (size_t i = 1; i < points.size(); ++i) {
    const auto &before = points[i - 1].findings, &after = points[i].findings;
    auto in = [](const auto& list, const auto& key) { return std::find(list.begin(), list.end(), key) != list.end(); };
    for (const auto& f : after) {
      if (!in(before, f)) h.findings.push_back({points[i].takenAt, true, f.first, f.second});
    }
    for (const auto& f : before) {
      if (!in(after, f)) h.findings.push_back({points[i].takenAt, false, f.first, f.second});
    }
  }
}

}  // namespace

History historyOf(const ServerHistory& server) {
  History h;
  addSizes(h, server);
  h.xidAge = gauge("oldest transaction ID age", server.points, [](const HistoryPoint& p) { return p.oldestXidAge; });
  h.connections = gauge("connections", server.points, [](const HistoryPoint& p) { return p.connections; });
  addRates(h, server.points);
  addFindingEvents(h, server.points);
  return h;
}

}  // namespace inspect
