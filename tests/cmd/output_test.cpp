#include "cmd/output.hpp"

#include <gtest/gtest.h>

namespace {

snapshot::Results results(int n) {
  snapshot::Results r;
  for (int i = 0; i < n; ++i) {
    snapshot::QResult q;
    if (i % 2) {
      q.Error = std::make_unique<snapshot::QError>(snapshot::QError{"42501", "permission denied"});
    } else {
      q.Result = std::make_unique<pg::Result>();
    }
    r.emplace("check" + std::to_string(i), std::move(q));
  }
  return r;
}

}  // namespace

TEST(Output, FileName) {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 2;
  EXPECT_EQ(cmd::snapshotFileName("db.example.com", t), "brivane-ostrel-db.example.com-2025-03-07-040502.json");
  EXPECT_EQ(cmd::snapshotFileName("::", t), "brivane-ostrel--2025-03-07-040502.json");
  EXPECT_EQ(cmd::snapshotFileName("/var/run/postgresql", t), "brivane-ostrel-var_run_postgresql-2025-03-07-040502.json");
}

TEST(Output, Summary) {
  snapshot::Snapshot s;
  s.Host = "10.0.0.5";
  s.Meta.ServerVersion = "15.4";
  s.Meta.DurationMS = 1234;
  s.Cluster = results(3);
  s.Databases.emplace();
  s.Databases->push_back({"a", "", results(4)});
  s.Databases->push_back({"b", "connection refused", std::nullopt});  // absent: counts 0
  s.Databases->push_back({"c", "", results(0)});
  EXPECT_EQ(cmd::catalogQueries(s), 7);
  EXPECT_EQ(cmd::summaryText(s, false, "out/x.json", 5400000),
            "\nCollected PostgreSQL 15.4 on 10.0.0.5: 3 databases, 7 catalog queries, 1.2 s.\n"
            "SQL text of sessions and statements: included, normalised (use -no-query-text to leave it out).\n"
            "Saved to out/x.json (5.1 MB). This file is exactly what would be uploaded.\n");

  snapshot::Snapshot empty;
  empty.Meta.DurationMS = 1250;
  EXPECT_EQ(cmd::catalogQueries(empty), 0);
  EXPECT_EQ(cmd::summaryText(empty, true, "x.json", 1023),
            "\nCollected PostgreSQL  on : 0 databases, 0 catalog queries, 1.2 s.\n"
            "SQL text of sessions and statements: not collected (-no-query-text).\n"
            "Saved to x.json (0 kB). This file is exactly what would be uploaded.\n");
}
