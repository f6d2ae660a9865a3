// SPDX-License-Identifier: Apache-2.0
// A fleet read from a directory of hand-made snapshots: grouped by server,
// worst first, with the files that cannot be read listed and the rest read;
// and where sizes and transaction ID ages are heading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <thread>

#include "inspect/compare/compare.hpp"
#include "support/inspect/fleet_fixture.hpp"
#include "inspect/fleet/fleet_status.hpp"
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

// Links within a directory are not followed, whatever they point to: a
// snapshot elsewhere, or a file that is no snapshot at all. Those named as
// snapshots are listed; a link named on the command line is read.
TEST(Fleet, LinksWithinADirectoryAreListedAndNotFollowed) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "fleet/db1");
  std::filesystem::create_directories(dir / "elsewhere");
  writeShot(dir / "fleet/db1/brivane-ostrel-db1.json", {});
  writeShot(dir / "elsewhere/brivane-ostrel-db2.json", {.host = "db2.example.com"});
  std::ofstream(dir / "elsewhere/secret") << "root:$6$salt$hash:19000:0:99999:7:::\n";
  std::filesystem::create_symlink(dir / "elsewhere/brivane-ostrel-db2.json", dir / "fleet/brivane-ostrel-db2.json");
  std::filesystem::create_symlink("../elsewhere/secret", dir / "fleet/db1/brivane-ostrel-db1-secret.json");
  std::filesystem::create_symlink(dir / "elsewhere/secret", dir / "fleet/notes.txt");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "fleet/linked-dir");
  std::filesystem::create_symlink(dir / "missing", dir / "fleet/brivane-ostrel-dangling.json");

  auto found = inspect::findSnapshotFiles({dir / "fleet"});
  EXPECT_EQ(found.files, std::vector<std::string>{dir / "fleet/db1/brivane-ostrel-db1.json"});
  std::vector<std::string> listed;
  for (const auto& u : found.unreadable) {
    listed.push_back(u.path);
    EXPECT_EQ(u.error, u.path + ": a symbolic link, not followed in a directory; name the file itself");
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{dir / "fleet/brivane-ostrel-dangling.json", dir / "fleet/brivane-ostrel-db2.json",
                                               dir / "fleet/db1/brivane-ostrel-db1-secret.json"}));

  found = inspect::findSnapshotFiles({dir / "fleet/brivane-ostrel-db2.json"});
  EXPECT_EQ(found.files, std::vector<std::string>{dir / "fleet/brivane-ostrel-db2.json"});
  EXPECT_TRUE(found.unreadable.empty());
}

// Whatever a file holds, its error quotes a short piece of it: the reader
// may be root, the file anyone's, its text anything.
TEST(Fleet, ErrorsQuoteLittleOfTheFile) {
  testsupport::TempDir dir;
  const std::string longText(5000, '~');
  snapshot::Snapshot noTime = inspecttest::fleetShot({});
  noTime.collectedAt = longText;
  std::ofstream(dir / "brivane-ostrel-no-time.json") << snapshot::marshalJson(noTime);
  std::ofstream(dir / "brivane-ostrel-no-json.json") << longText;
  std::ofstream(dir / "brivane-ostrel-cut.json") << "{\"format\": 1, \"host\": \"" + longText;
  std::ofstream(dir / "brivane-ostrel-number.json") << "{\"format\": 1" + longText + "}";
  inspect::Fleet fleet = readDir(dir.path(), 0);
  ASSERT_EQ(fleet.unreadable.size(), 4u);
  for (const auto& u : fleet.unreadable) {
    size_t quoted = static_cast<size_t>(std::count(u.error.begin(), u.error.end(), '~'));
    EXPECT_LE(quoted, 64u) << u.error.substr(0, 200);
    EXPECT_LE(u.error.size(), u.path.size() + 256) << u.error.substr(0, 200);
  }
  EXPECT_NE(fleet.unreadable[2].error.find("collected_at"), std::string::npos) << fleet.unreadable[2].error.substr(0, 200);
}

// A snapshot of each identity: names it by its time, the n-th a second
// after the (n-1)-th.
struct Snap {
  std::string name;
  inspect::ServerIdentity id;
};

inspect::FleetSnapshot snapshotOf(const Snap& s, int64_t at) {
  inspect::FleetSnapshot out;
  out.label = s.name;
  out.identity = s.id;
  out.takenAt = out.point.takenAt = at;
  return out;
}

// The fleet's servers, each as the names of its snapshots oldest first, in
// the fleet's order.
std::vector<std::vector<std::string>> grouping(const inspect::Fleet& fleet, const std::vector<Snap>& snaps) {
  std::vector<std::vector<std::string>> out;
  for (const auto& server : fleet.servers) {
    auto& names = out.emplace_back();
    for (const auto& p : server.points) names.push_back(snaps.at(static_cast<size_t>(p.takenAt - kNow)).name);
  }
  return out;
}

// The fleet of snaps added in the order of `order`, on `threads` threads
// that take turns.
inspect::Fleet buildFleet(const std::vector<Snap>& snaps, const std::vector<size_t>& order, unsigned threads) {
  inspect::FleetBuilder builder(0);
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t i = t; i < order.size(); i += threads) {
        builder.add(snapshotOf(snaps[order[i]], kNow + static_cast<int64_t>(order[i])));
      }
    });
  }
  pool.clear();
  return std::move(builder).finish();
}

using Known = std::optional<std::string>;
inspect::ServerIdentity id(std::string host, Known port, Known dataDirectory, Known clusterName, std::string started = {}) {
  return {std::move(host), std::move(port), std::move(dataDirectory), std::move(clusterName), std::move(started)};
}

// Expects the same fleet of snaps, as `show` puts it, whatever order they
// are added in, on one thread or several.
template <typename Show>
void expectInAnyOrder(const std::vector<Snap>& snaps, const Show& show, const decltype(show(inspect::Fleet{}, snaps))& want,
                      const char* name) {
  std::vector<size_t> order(snaps.size());
  std::iota(order.begin(), order.end(), size_t{0});
  do {
    for (unsigned threads : {1u, 3u}) {
      EXPECT_EQ(show(buildFleet(snaps, order, threads), snaps), want) << name << ", first " << order[0];
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

// A snapshot that lacks some of its identity's parts joins the one server
// that knows them and more, and is a server of its own when there are
// several or none; in whatever order the snapshots come, on any threads.
TEST(FleetGrouping, ASnapshotThatLacksPartsJoinsTheOneServerThatFitsInAnyOrder) {
  const Known none;
  struct Case {
    const char* name;
    std::vector<Snap> snaps;
    std::vector<std::vector<std::string>> servers;
  } cases[] = {
      {"no port: the one server of the host",
       {{"a", id("h", "5432", "/a", "main")}, {"b", id("h2", "5432", "/a", "main")}, {"c", id("h", none, none, none)}},
       {{"a", "c"}, {"b"}}},
      {"no port: two servers of the host fit",
       {{"a", id("h", "5432", "/a", "main")}, {"b", id("h", "5433", "/b", "main")}, {"c", id("h", none, none, "main")}},
       {{"c"}, {"a"}, {"b"}}},
      {"no data directory, as an unprivileged role sees it",
       {{"a", id("h", "5432", "/a", "main")}, {"b", id("h", "5432", none, "main")}, {"c", id("h", "5432", "/a", "main")}},
       {{"a", "b", "c"}}},
      {"a part that disagrees",
       {{"a", id("h", "5432", "/a", "main")}, {"b", id("h", "5433", none, none)}},
       {{"a"}, {"b"}}},
      {"less and less known, one server",
       {{"a", id("h", "5432", "/a", "main")}, {"b", id("h", "5432", none, none)}, {"c", id("h", none, none, none)}},
       {{"a", "b", "c"}}},
      {"what fits one fits two",
       {{"a", id("h", "5432", "/a", "x")}, {"b", id("h", "5432", "/b", "y")}, {"c", id("h", "5432", none, none)},
        {"d", id("h", none, none, none)}},
       {{"d"}, {"c"}, {"a"}, {"b"}}},
      {"neither knows all the other does",
       {{"a", id("h", "5432", none, "main")}, {"b", id("h", none, "/a", "main")}},
       {{"b"}, {"a"}}},
      {"an empty host is a host of its own",
       {{"a", id("", "5432", "/a", "main")}, {"b", id("h", none, none, none)}},
       {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) expectInAnyOrder(c.snaps, grouping, c.servers, c.name);
}

// Each server as its name and its snapshots: "localhost:5432 = a b".
std::vector<std::string> namedGrouping(const inspect::Fleet& fleet, const std::vector<Snap>& snaps) {
  std::vector<std::string> out;
  std::vector<std::vector<std::string>> servers = grouping(fleet, snaps);
  for (size_t s = 0; s < servers.size(); ++s) {
    std::string& line = out.emplace_back(inspect::serverName(fleet.servers[s].latest.identity) + " =");
    for (const std::string& name : servers[s]) line += " " + name;
  }
  return out;
}

// One running server (port, data directory and start agree) reached by the
// hosts of the collector's machine (localhost, a loopback address, its
// socket) and by the machine's own name, as the collector records a socket,
// is one server, shown by that name, else by the most telling local host,
// in any order; a host of the machine never joins two other names, nor a
// server that only shares port and data directory with it.
TEST(FleetGrouping, OneRunningServerWhicheverHostReachedIt) {
  const Known none, p = "5432", d = "/srv/pg";
  const std::string up = "2025-03-01 00:00:00", later = "2025-03-09 00:00:00";
  struct Case {
    const char* name;
    std::vector<Snap> snaps;
    std::vector<std::string> servers;
  } cases[] = {
      {"its socket, the default one, 127.0.0.1, ::1 and localhost",
       {{"a", id("/var/run/postgresql", p, d, none, up)}, {"b", id("", p, d, none, up)}, {"c", id("127.0.0.1", p, d, none, up)},
        {"d", id("::1", p, d, none, up)}, {"e", id("localhost", p, d, none, up)}},
       {"localhost:5432 = a b c d e"}},
      {"the machine's own name, as its socket is recorded",
       {{"a", id("db1", p, d, none, up)}, {"b", id("127.0.0.1", p, d, none, up)}, {"c", id("localhost", p, d, none, up)}},
       {"db1:5432 = a b c"}},
      {"a restart later, the same hosts still meet through either start",
       {{"a", id("db1", p, d, none, up)}, {"b", id("127.0.0.1", p, d, none, up)}, {"c", id("127.0.0.1", p, d, none, later)},
        {"d", id("db1", p, d, none, later)}},
       {"db1:5432 = a b c d"}},
      {"another port, data directory or start is another server",
       {{"a", id("localhost", p, d, none, up)}, {"b", id("127.0.0.1", "5433", d, none, up)},
        {"c", id("/tmp", p, "/other", none, up)}, {"d", id("::1", p, d, none, later)}},
       {"/tmp:5432 = c", "127.0.0.1:5433 = b", "::1:5432 = d", "localhost:5432 = a"}},
      {"two names of one start: the local host joins neither",
       {{"a", id("db1", p, d, none, up)}, {"b", id("db2", p, d, none, up)}, {"c", id("localhost", p, d, none, up)}},
       {"db1:5432 = a", "db2:5432 = b", "localhost:5432 = c"}},
      {"two remote names are never joined by their start alone",
       {{"a", id("db1", p, d, none, up)}, {"b", id("db1.example.com", p, d, none, up)}},
       {"db1:5432 = a", "db1.example.com:5432 = b"}},
      {"without port and data directory both the hosts are compared as ever",
       {{"a", id("localhost", p, none, none, up)}, {"b", id("127.0.0.1", p, none, none, up)}, {"c", id("localhost", p, d, none, up)}},
       {"127.0.0.1:5432 = b", "localhost:5432 = a c"}},
  };
  for (const Case& c : cases) expectInAnyOrder(c.snaps, namedGrouping, c.servers, c.name);
}

// A server is named by what told it apart, though its newest snapshot
// lacks a part.
TEST(FleetGrouping, AServerKeepsItsWholeIdentity) {
  std::vector<Snap> snaps = {{"a", id("h", "5432", "/a", "main")}, {"b", id("h", std::nullopt, std::nullopt, std::nullopt)}};
  inspect::Fleet fleet = buildFleet(snaps, {1, 0}, 1);
  ASSERT_EQ(fleet.servers.size(), 1u);
  EXPECT_EQ(fleet.servers[0].latest.label, "b");
  EXPECT_EQ(inspect::describe(fleet.servers[0].latest.identity), "h (port 5432, data_directory /a, cluster_name main)");
}

// Many servers, a few snapshots lacking parts among them. Grouping looks
// each snapshot up, it does not compare it with every server: this takes a
// fraction of a second, where comparing each with all took a minute.
TEST(FleetGrouping, AHundredThousandServers) {
  constexpr size_t kServers = 100'000;
  inspect::FleetBuilder builder(0);
  for (size_t i = 0; i < kServers; ++i) {
    builder.add(snapshotOf({"s", id("db" + std::to_string(i), "5432", "/srv/pg", "main")}, kNow));
  }
  builder.add(snapshotOf({"no port", id("db7", std::nullopt, std::nullopt, std::nullopt)}, kNow + 1));
  builder.add(snapshotOf({"no data directory", id("db8", "5432", std::nullopt, "main")}, kNow + 1));
  builder.add(snapshotOf({"other port", id("db9", "5433", std::nullopt, std::nullopt)}, kNow + 1));
  inspect::Fleet fleet = std::move(builder).finish();
  EXPECT_EQ(fleet.snapshots, kServers + 3);
  ASSERT_EQ(fleet.servers.size(), kServers + 1);
  std::map<std::string, std::string> joined;
  for (const auto& s : fleet.servers) {
    if (s.latest.label != "s") joined[s.latest.label] = inspect::describe(s.latest.identity) + " " + std::to_string(s.points.size());
  }
  EXPECT_EQ(joined, (std::map<std::string, std::string>{
                        {"no port", "db7 (port 5432, data_directory /srv/pg, cluster_name main) 2"},
                        {"no data directory", "db8 (port 5432, data_directory /srv/pg, cluster_name main) 2"},
                        {"other port", "db9 (port 5433) 1"},
                    }));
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
  h.latest.point = h.points.back();
  h.latest.point.databaseSizes = {{"shop", sizes.back()}};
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
