// SPDX-License-Identifier: Apache-2.0
// A fleet of the two test servers, primary and standby, each collected
// before and after seeded changes: two servers told apart by their ports,
// the primary's history showing what was done. And the primary reached by
// two ways of its machine, one server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "inspect/html/fleet_html.hpp"
#include "inspect/history/history.hpp"
#include "support/inspect/server_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::ScratchDatabase;

// Collects databases of the server that config reaches into a snapshot
// file in dir, under the name the collector gives it.
void collectInto(const std::string& dir, const std::string& databases, const pg::ConnConfig& config, const std::string& name) {
  collect::CollectOptions o;
  o.config = config;
  o.databases = databases;
  auto s = collect::collect(o);
  ASSERT_TRUE(s) << s.error().text();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/brivane-ostrel-" + name + ".json", std::ios::binary) << snapshot::marshalJson(*s);
}

// The primary, or the standby, over TCP.
pg::ConnConfig tcpTo(const char* port) {
  pg::ConnConfig c = testenv::primaryTcp();
  c.port = testenv::fact(port);
  return c;
}

TEST(FleetOnServers, PrimaryAndStandbyWithTheChangesBetweenTheirSnapshots) {
  ScratchDatabase db("inspect_fleet");
  testsupport::TempDir dir;
  collectInto(dir / "primary", db.name(), tcpTo("PGTEST_PORT"), "primary-1");
  collectInto(dir / "standby", ",", tcpTo("PGTEST_STANDBY_PORT"), "standby-1");
  // A table grown by some megabytes, and an index made twice.
  db.run(R"(
create table orders (id int primary key, customer int, note text);
insert into orders select g, g % 100, repeat('x', 200) from generate_series(1, 50000) g;
create index orders_customer on orders (customer);
create index orders_customer_again on orders (customer);
analyze orders;
)");
  // Snapshots name their time in whole seconds; a rate needs two apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  collectInto(dir / "primary", db.name(), tcpTo("PGTEST_PORT"), "primary-2");
  collectInto(dir / "standby", ",", tcpTo("PGTEST_STANDBY_PORT"), "standby-2");

  inspect::Config config;
  int64_t now = std::time(nullptr);
  inspect::Fleet fleet = inspect::readFleet(inspect::findSnapshotFiles({dir.path()}), config, {now - 86400, inspect::localToday()}, 2);
  ASSERT_EQ(fleet.servers.size(), 2u);
  EXPECT_EQ(fleet.snapshots, 4u);
  EXPECT_TRUE(fleet.unreadable.empty());
  const inspect::ServerHistory* primary = nullptr;
  for (const auto& s : fleet.servers) {
    ASSERT_EQ(s.points.size(), 2u);
    if (s.latest.identity.port == testenv::fact("PGTEST_PORT")) primary = &s;
  }
  ASSERT_NE(primary, nullptr);
  EXPECT_NE(fleet.servers[0].latest.identity.port, fleet.servers[1].latest.identity.port);

  const auto& points = primary->points;
  EXPECT_GT(*points[1].totalBytes, *points[0].totalBytes + 5 * 1024 * 1024);
  inspect::History h = inspect::historyOf(*primary);
  EXPECT_EQ(h.breaks, 0u);
  const inspect::Series& commits = h.chart("commits").lines[0];
  ASSERT_EQ(commits.points.size(), 1u);
  EXPECT_TRUE(commits.points[0].value.has_value());
  bool appeared = false;
  for (const auto& e : h.findings) appeared |= e.appeared && e.check == checks::Id::DuplicateIndexes;
  EXPECT_TRUE(appeared);

  inspect::FleetStatus status = inspect::fleetStatus(fleet, now, 3600);
  EXPECT_EQ(status.stale, 0u);
  std::string page = inspect::renderFleetHtml(fleet, status, now - 86400, now, "1.0.0");
  EXPECT_NE(page.find("<section id=\"server-2\">"), std::string::npos);
  EXPECT_NE(page.find("Commits and rollbacks per second"), std::string::npos);
}

// The primary collected through its Unix socket, as the machine's name,
// and through 127.0.0.1: one server with both snapshots, shown by the name.
TEST(FleetOnServers, ThePrimaryThroughItsSocketAndThroughLoopbackIsOneServer) {
  testsupport::TempDir dir;
  collectInto(dir.path(), ",", testenv::primarySocket(), "socket");
  collectInto(dir.path(), ",", testenv::primaryTcp(), "loopback");
  inspect::Config config;
  int64_t now = std::time(nullptr);
  inspect::Fleet fleet = inspect::readFleet(inspect::findSnapshotFiles({dir.path()}), config, {now - 86400, inspect::localToday()}, 2);
  ASSERT_EQ(fleet.servers.size(), 1u);
  EXPECT_EQ(fleet.servers[0].points.size(), 2u);
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(fleet.servers[0].latest.identity.host, name);
  EXPECT_EQ(fleet.servers[0].latest.identity.port, testenv::fact("PGTEST_PORT"));
}

}  // namespace
