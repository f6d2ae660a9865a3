// SPDX-License-Identifier: Apache-2.0
// A fleet read from a directory of hand-made snapshots: grouped by server,
// worst first, with the files that cannot be read listed and the rest read;
// and where sizes and transaction ID ages are heading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "inspect/compare.hpp"
#include "inspect/fleet_fixture.hpp"
#include "inspect/fleet_status.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::kDay;
using inspecttest::Shot;
using inspecttest::writeShot;

constexpr int64_t kNow = 1'700'000'000;

inspect::Fleet readDir(const std::string& dir, int64_t since, unsigned threads = 2) {
  inspect::Config config;
  return inspect::readFleet(inspect::findSnapshotFiles({dir}), config, {since, "2023-11-14"}, threads);
}

// db1 on port 5432 with three daily snapshots, the newest with a critical
// finding; db1 on port 5433, healthy; db2, whose snapshots stopped a week
// ago; a file that is no JSON, a gzip file cut off, and files that are no
// snapshots by their names.
void writeMixedFleet(const testsupport::TempDir& dir) {
  std::filesystem::create_directories(dir / "db1/5432");
  std::filesystem::create_directories(dir / "db1/5433");
  std::filesystem::create_directories(dir / "db2");
  for (int d = 0; d < 3; ++d) {
    writeShot(dir / ("db1/5432/brivane-ostrel-db1-" + std::to_string(d) + ".json.gz"),
              {.at = kNow - (2 - d) * kDay, .fsyncOff = d == 2});
  }
  writeShot(dir / "db1/5433/brivane-ostrel-db1-a.json", {.port = "5433", .at = kNow - kDay});
  writeShot(dir / "db1/5433/brivane-ostrel-db1-b.json", {.port = "5433", .at = kNow - 3600});
  writeShot(dir / "db2/brivane-ostrel-db2.json", {.host = "db2.example.com", .at = kNow - 7 * kDay});
  std::ofstream(dir / "db2/brivane-ostrel-db2-bad.json") << "{\"format\": 1, \"collected_at\": ";
  std::string whole = *base::gzip(snapshot::marshalJson(inspecttest::fleetShot({.host = "db2.example.com"})));
  std::ofstream(dir / "db2/brivane-ostrel-db2-cut.json.gz", std::ios::binary) << whole.substr(0, whole.size() - 9);
  std::ofstream(dir / "db2/notes.json") << "not a snapshot by its name";
  writeShot(dir / "db2/other-name.json", {.host = "db3.example.com", .at = kNow});
}

TEST(Fleet, GroupsByServerWorstFirstAndListsWhatCannotBeRead) {
  testsupport::TempDir dir;
  writeMixedFleet(dir);
  for (unsigned threads : {1u, 2u, 8u}) {
    inspect::Fleet fleet = readDir(dir.path(), kNow - kDay - 60, threads);
    ASSERT_EQ(fleet.servers.size(), 3u) << threads;
    EXPECT_EQ(fleet.snapshots, 6u);
    ASSERT_EQ(fleet.unreadable.size(), 2u);
    EXPECT_EQ(fleet.unreadable[0].path, dir / "db2/brivane-ostrel-db2-bad.json");
    EXPECT_NE(fleet.unreadable[0].error.find("brivane-ostrel-db2-bad.json"), std::string::npos) << fleet.unreadable[0].error;
    EXPECT_NE(fleet.unreadable[1].error.find("cut off"), std::string::npos) << fleet.unreadable[1].error;

    inspect::FleetStatus status = inspect::fleetStatus(fleet, kNow, 26 * 3600);
    std::vector<std::string> order;
    for (const auto& s : status.servers) order.push_back(inspect::serverName(s.server->latest.identity));
    EXPECT_EQ(order, (std::vector<std::string>{"db1.example.com:5432", "db2.example.com:5432", "db1.example.com:5433"}));

    const inspect::ServerStatus &critical = status.servers[0], &stale = status.servers[1], &healthy = status.servers[2];
    EXPECT_EQ(critical.server->latest.label, dir / "db1/5432/brivane-ostrel-db1-2.json.gz");
    EXPECT_EQ(critical.server->points.size(), 2u) << "the window leaves out the oldest";
    EXPECT_EQ(critical.worst, inspect::Severity::Critical);
    EXPECT_EQ(critical.counts[0], 1u);
    EXPECT_FALSE(critical.stale);

    EXPECT_TRUE(stale.stale);
    EXPECT_EQ(stale.server->points.size(), 0u);
    EXPECT_EQ(stale.worst, inspect::Severity::Warning);
    EXPECT_EQ(stale.worstTitle, "Snapshots stopped: the newest is 7 days old");
    EXPECT_EQ(status.stale, 1u);

    EXPECT_EQ(healthy.counts[0] + healthy.counts[1], 0u);
    EXPECT_EQ(healthy.version, "16.4");
  }
}

TEST(Fleet, FilesGivenByNameAreReadWhateverTheirNameAndMissingOnesListed) {
  testsupport::TempDir dir;
  writeShot(dir / "a.json", {});
  auto found = inspect::findSnapshotFiles({dir / "a.json", dir / "missing.json", dir / "a.json"});
  EXPECT_EQ(found.files, std::vector<std::string>{dir / "a.json"});
  ASSERT_EQ(found.unreadable.size(), 1u);
  EXPECT_EQ(found.unreadable[0].error, "open " + (dir / "missing.json") + ": no such file or directory");
}

// A server whose history has the given oldest transaction ID ages and
// total sizes, one point a day up to kNow.
inspect::ServerHistory historyOf(std::vector<int64_t> xidAges, std::vector<int64_t> sizes) {
  inspect::ServerHistory h;
  for (size_t i = 0; i < xidAges.size(); ++i) {
    inspect::HistoryPoint& p = h.points.emplace_back();
    p.takenAt = kNow - static_cast<int64_t>(xidAges.size() - 1 - i) * kDay;
    p.oldestXidAge = xidAges[i];
    p.totalBytes = sizes[i];
  }
  h.latest.takenAt = kNow;
  h.latest.xidAges = {{"shop", xidAges.back()}};
  h.latest.databaseSizes = {{"shop", sizes.back()}};
  return h;
}

TEST(FleetStatus, ProjectsGrowthAndWraparoundWithinTheHorizonOnly) {
  const int64_t stop = inspect::kXidStopLimit;
  struct Case {
    const char* name;
    std::vector<int64_t> ages;
    std::optional<int64_t> wraparoundInDays;
  } cases[] = {
      {"ten million a day, two days left", {stop - 40'000'000, stop - 30'000'000, stop - 20'000'000}, 2},
      {"one million a day, 100 days left", {stop - 102'000'000, stop - 101'000'000, stop - 100'000'000}, std::nullopt},
      {"shrinking after a freeze", {stop - 10'000'000, 5'000'000, 6'000'000}, std::nullopt},
      {"past the stop limit", {stop - 1'000'000, stop, stop + 5}, 0},
      {"one snapshot", {stop - 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    inspect::Fleet fleet;
    std::vector<int64_t> sizes(c.ages.size(), 0);
    for (size_t i = 0; i < sizes.size(); ++i) sizes[i] = 1'000'000 * static_cast<int64_t>(i + 1);
    fleet.servers.push_back(historyOf(c.ages, sizes));
    inspect::ServerStatus s = inspect::fleetStatus(fleet, kNow, kDay).servers.at(0);
    if (c.wraparoundInDays) {
      ASSERT_TRUE(s.wraparoundAt) << c.name;
      EXPECT_EQ((*s.wraparoundAt - kNow) / kDay, *c.wraparoundInDays) << c.name;
    } else {
      EXPECT_FALSE(s.wraparoundAt) << c.name;
    }
    if (c.ages.size() > 1) {
      EXPECT_DOUBLE_EQ(s.growthPerDay.value_or(-1), 1'000'000) << c.name;
    }
    if (c.ages.size() == 1) {
      EXPECT_FALSE(s.growthPerDay) << c.name;
    }
  }
}

}  // namespace
