// SPDX-License-Identifier: Apache-2.0
#include "cli/snapshot_name.hpp"

#include <gtest/gtest.h>

TEST(SafeName, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"my host", "my_host"},
      {"/var/run/postgresql", "var_run_postgresql"},
      {"__db__", "db"},
      {"::1", "1"},
      {"::", ""},
      {"10.0.0.5", "10.0.0.5"},
      {"a:/b", "a_b"},
      {"caf\xc3\xa9-1", "caf_-1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::safeName(c.in), c.out) << c.in;
}

TEST(SnapshotFile, Name) {
  std::tm t{};
  t.tm_year = 2025 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 2;
  EXPECT_EQ(cli::snapshotFileName("db.example.com", t), "brivane-ostrel-db.example.com-2025-03-07-040502.json");
  EXPECT_EQ(cli::snapshotFileName("::", t), "brivane-ostrel--2025-03-07-040502.json");
  EXPECT_EQ(cli::snapshotFileName("/var/run/postgresql", t), "brivane-ostrel-var_run_postgresql-2025-03-07-040502.json");
  EXPECT_EQ(cli::snapshotFileName("db", t, 1), "brivane-ostrel-db-2025-03-07-040502.json");
  EXPECT_EQ(cli::snapshotFileName("db", t, 2), "brivane-ostrel-db-2025-03-07-040502-2.json");
  EXPECT_EQ(cli::snapshotFileName("db", t, 12), "brivane-ostrel-db-2025-03-07-040502-12.json");
}
