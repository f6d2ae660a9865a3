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

// A value over each interval between two snapshots, at the later one's time.
template <typename Value>
Series perInterval(std::string name, const std::vector<HistoryPoint>& points, Value value) {
  Series s{std::move(name), {}};
  for (size_t i = 1; i < points.size(); ++i) {
    const HistoryPoint &a = points[i - 1], &b = points[i];
    if (b.takenAt > a.takenAt) s.points.push_back({b.takenAt, value(a, b)});
  }
  return s;
}

// A counter's rate over each interval where the counters go on.
Series counterRate(std::string name, const std::vector<HistoryPoint>& points, std::optional<int64_t> DatabaseCounters::*c,
                   double per) {
  return perInterval(std::move(name), points, [&](const HistoryPoint& a, const HistoryPoint& b) {
    return countersGoOn(a, b) ? rate(a, b, c, per) : std::nullopt;
  });
}

// The total, then the largest databases of the newest snapshot.
std::vector<Series> sizeLines(const ServerHistory& server) {
  const auto& points = server.points;
  std::vector<Series> lines = {gauge("all databases", points, [](const HistoryPoint& p) { return p.totalBytes; })};
  std::vector<Reading> largest = server.latest.point.databaseSizes;
  std::stable_sort(largest.begin(), largest.end(), [](const Reading& a, const Reading& b) { return a.value > b.value; });
  if (largest.size() > kChartedDatabases) largest.resize(kChartedDatabases);
  for (const Reading& db : largest) {
    lines.push_back(gauge(db.name, points, [&](const HistoryPoint& p) -> std::optional<int64_t> {
      for (const Reading& r : p.databaseSizes) {
        if (r.name == db.name) return r.value;
      }
      return std::nullopt;
    }));
  }
  return lines;
}

// Every chart of a server's history, in the order the page draws them. A
// new chart is a row here, with the figure it draws in HistoryPoint.
struct ChartRow {
  std::string_view key, title;
  Axis axis;
  bool perInterval;
  std::vector<Series> (*lines)(const ServerHistory&);
};

constexpr ChartRow kCharts[] = {
    {"size", "Size", Axis::Bytes, false, sizeLines},
    {"xid_age", "Oldest transaction ID age", Axis::Count, false,
     [](const ServerHistory& s) {
       return std::vector{gauge("oldest transaction ID age", s.points, [](const HistoryPoint& p) { return p.oldestXidAge; })};
     }},
    {"commits", "Commits and rollbacks per second", Axis::PerSecond, true,
     [](const ServerHistory& s) {
       return std::vector{counterRate("commits", s.points, &DatabaseCounters::commits, 1),
                          counterRate("rollbacks", s.points, &DatabaseCounters::rollbacks, 1)};
     }},
    {"temp_bytes", "Temporary files written per hour", Axis::BytesPerHour, true,
     [](const ServerHistory& s) {
       return std::vector{counterRate("temporary files", s.points, &DatabaseCounters::tempBytes, 3600)};
     }},
    {"connections", "Connections in use", Axis::Count, false,
     [](const ServerHistory& s) {
       return std::vector{gauge("connections", s.points, [](const HistoryPoint& p) { return p.connections; })};
     }},
    {"statement_time", "Top statements' time in each interval", Axis::Seconds, true,
     [](const ServerHistory& s) {
       return std::vector{perInterval("top statements", s.points, [](const HistoryPoint& a, const HistoryPoint& b) {
         return restarted(a, b) ? std::nullopt : statementSeconds(a, b);
       })};
     }},
};

size_t breaksOf(const std::vector<HistoryPoint>& points) {
  size_t breaks = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].takenAt > points[i - 1].takenAt && !countersGoOn(points[i - 1], points[i])) ++breaks;
  }
  return breaks;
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
  for (const ChartRow& row : kCharts) h.charts.push_back({row.key, row.title, row.lines(server), row.axis, row.perInterval});
  h.breaks = breaksOf(server.points);
  addFindingEvents(h, server.points);
  return h;
}

const Chart& History::chart(std::string_view key) const {
  return *std::find_if(charts.begin(), charts.end(), [&](const Chart& c) { return c.key == key; });
}

}  // namespace inspect
