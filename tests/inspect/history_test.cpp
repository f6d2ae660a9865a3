// SPDX-License-Identifier: Apache-2.0
// A server's history over hand-made series: rates between snapshots, broken
// where the server restarted or statistics were reset, never drawn as a
// drop; the findings that appeared and went away.
#include <gtest/gtest.h>

#include "inspect/html/charts.hpp"
#include "support/inspect/fleet_fixture.hpp"
#include "inspect/history/history.hpp"

namespace {

using inspecttest::kDay;

std::optional<double> valueAt(const inspect::Series& s, size_t i) { return s.points.at(i).value; }

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(History, RatesBreakAtRestartsAndResetsAndGapsDoNot) {
  struct Step {
    int64_t day;
    int64_t commits;
    const char* started;
    const char* epoch;
    double statementMs;
  };
  // A gap of two days, a restart (the counters start again), one day's
  // work, then a statistics reset; and a database that came and went,
  // which is no reset.
  const Step steps[] = {
      {0, 0, "s1", "e1", 1000},           {1, kDay, "s1", "e1", 4000},   {3, 5 * kDay, "s1", "e1", 8000},
      {4, 100, "s2", "e1", 50},           {5, 100 + 2 * kDay, "s2", "e1", 1050}, {6, 10, "s2", "e2", 10},
  };
  inspect::ServerHistory server;
  for (const Step& s : steps) {
    inspect::HistoryPoint& p = server.points.emplace_back();
    p.takenAt = s.day * kDay;
    p.started = s.started;
    p.counters = {{"shop", s.epoch, s.commits, 0, 0}};
    p.statements = std::vector<inspect::StatementTime>{{7, s.statementMs}};
  }
  server.points[1].counters.push_back({"gone", "e1", 5, 0, 0});
  server.points[2].counters.insert(server.points[2].counters.begin(), {"a_new", "e9", 1'000'000, 0, 0});
  // pg_stat_statements alone reset on day 5 would show as a statement
  // whose time went back; a statement new in the list has no interval.
  (*server.points[4].statements)[0].totalMs = 5;
  server.points[2].statements->push_back({9, 1e9});
  server.points[1].findings = {{checks::Id::Settings, inspect::Severity::Critical}};
  server.points[2].findings = {{checks::Id::Settings, inspect::Severity::Critical}};

  inspect::History h = inspect::historyOf(server);
  const auto& commits = h.chart("commits").lines[0];
  ASSERT_EQ(commits.points.size(), 5u);
  EXPECT_EQ(valueAt(commits, 0), 1.0);
  EXPECT_EQ(valueAt(commits, 1), 2.0) << "over the two days of the gap";
  EXPECT_EQ(valueAt(commits, 2), std::nullopt) << "restarted";
  EXPECT_EQ(valueAt(commits, 3), 2.0);
  EXPECT_EQ(valueAt(commits, 4), std::nullopt) << "statistics reset";
  EXPECT_EQ(h.breaks, 2u);

  const auto& statements = h.chart("statement_time").lines[0];
  ASSERT_EQ(statements.points.size(), 5u);
  EXPECT_EQ(valueAt(statements, 0), 3.0);
  EXPECT_EQ(valueAt(statements, 1), 4.0) << "the new statement is left out";
  EXPECT_EQ(valueAt(statements, 2), std::nullopt);
  EXPECT_EQ(valueAt(statements, 3), std::nullopt) << "pg_stat_statements reset";

  ASSERT_EQ(h.findings.size(), 2u);
  EXPECT_TRUE(h.findings[0].appeared);
  EXPECT_EQ(h.findings[0].at, 1 * kDay);
  EXPECT_FALSE(h.findings[1].appeared);
  EXPECT_EQ(h.findings[1].at, 4 * kDay);
}

TEST(History, ALineChartBreaksWhereTheSeriesHasNoValue) {
  inspect::Series s{"commits", {}};
  std::optional<double> values[] = {1, 2, std::nullopt, 3, 4, std::nullopt, 5};
  for (size_t i = 0; i < std::size(values); ++i) s.points.push_back({static_cast<int64_t>(i) * kDay, values[i]});
  auto format = [](double v) { return std::to_string(v); };
  std::string svg = inspect::lineChart("Commits", {s}, +format, "");
  EXPECT_EQ(occurrences(svg, "<polyline"), 2u) << svg;
  EXPECT_EQ(occurrences(svg, "<circle"), 1u) << svg;
  EXPECT_EQ(inspect::lineChart("Nothing", {inspect::Series{"none", {}}}, +format, ""), "");
}

}  // namespace
