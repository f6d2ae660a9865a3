// SPDX-License-Identifier: Apache-2.0
#include "cli/console.hpp"

#include <gtest/gtest.h>

namespace {

snapshot::Results results(int n) {
  snapshot::Results r;
  for (int i = 0; i < n; ++i) {
    snapshot::QResult q = pg::Result{};
    if (i % 2) q = std::unexpected(snapshot::QError{"42501", "permission denied"});
    r.emplace("check" + std::to_string(i), std::move(q));
  }
  return r;
}

}  // namespace

TEST(Console, Summary) {
  snapshot::Snapshot s;
  s.host = "10.0.0.5";
  s.meta.serverVersion = "15.4";
  s.meta.durationMs = 1234;
  s.cluster = results(3);
  s.databases.emplace();
  s.databases->push_back({"a", "", results(4)});
  s.databases->push_back({"b", "connection refused", std::nullopt});  // absent: counts 0
  s.databases->push_back({"c", "", results(0)});
  EXPECT_EQ(cli::catalogQueries(s), 7);
  EXPECT_EQ(cli::summaryText(s, false, "out/x.json", 5400000),
            "\nCollected PostgreSQL 15.4 on 10.0.0.5: 3 databases, 7 catalog queries, 1.2 s.\n"
            "SQL text of sessions and statements: included, normalised (use -no-query-text to leave it out).\n"
            "Saved to out/x.json (5.1 MB). This file is exactly what would be uploaded.\n");

  snapshot::Snapshot empty;
  empty.meta.durationMs = 1250;
  EXPECT_EQ(cli::catalogQueries(empty), 0);
  EXPECT_EQ(cli::summaryText(empty, true, "x.json", 1023),
            "\nCollected PostgreSQL  on : 0 databases, 0 catalog queries, 1.2 s.\n"
            "SQL text of sessions and statements: not collected (-no-query-text).\n"
            "Saved to x.json (0 kB). This file is exactly what would be uploaded.\n");
}

TEST(SizeText, Cases) {
  const struct {
    int64_t n;
    const char* out;
  } cases[] = {
      {0, "0 kB"}, {1023, "0 kB"}, {2048, "2 kB"}, {1048576, "1024 kB"}, {1048577, "1.0 MB"}, {5400000, "5.1 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::sizeText(c.n), c.out) << c.n;
}
