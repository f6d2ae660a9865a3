// SPDX-License-Identifier: Apache-2.0
#include "inspect/history.hpp"

#include <algorithm>

namespace inspect {
namespace {

// The counters of two snapshots can be compared: the server did not start
// again and no database's statistics were reset or came or went.
bool sameEpoch(const HistoryPoint& a, const HistoryPoint& b) {
  bool restarted = !a.started.empty() && !b.started.empty() && a.started != b.started;
  return !restarted && a.counterEpoch == b.counterEpoch;
}

// How much a counter grew from a to b per `per` seconds; none where it went
// back or either lacks it.
std::optional<double> rate(std::optional<int64_t> a, std::optional<int64_t> b, double seconds, double per) {
  if (!a || !b || *b < *a) return std::nullopt;
  return static_cast<double>(*b - *a) / seconds * per;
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
    double seconds = static_cast<double>(b.takenAt - a.takenAt);
    if (seconds <= 0) continue;
    bool comparable = sameEpoch(a, b);
    auto counted = [&](std::optional<int64_t> HistoryPoint::*c, double per) {
      return comparable ? rate(a.*c, b.*c, seconds, per) : std::nullopt;
    };
    auto commits = counted(&HistoryPoint::commits, 1);
    h.commitsPerSecond.points.push_back({b.takenAt, commits});
    h.rollbacksPerSecond.points.push_back({b.takenAt, counted(&HistoryPoint::rollbacks, 1)});
    h.tempBytesPerHour.points.push_back({b.takenAt, counted(&HistoryPoint::tempBytes, 3600)});
    bool restarted = !a.started.empty() && !b.started.empty() && a.started != b.started;
    h.statementSeconds.points.push_back({b.takenAt, restarted ? std::nullopt : statementSeconds(a, b)});
    if (!comparable || (a.commits && b.commits && !commits)) ++h.breaks;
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
