// SPDX-License-Identifier: Apache-2.0
// Comparisons of two snapshots of the test server with work done between
// them: commits, a rollback, a deadlock, temporary files, a sequence
// advanced, a table grown, statements run; and a statistics reset between
// two snapshots. The comparison shows what was done. And two snapshots of
// the server through its socket and through 127.0.0.1 are of one server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "support/inspect/compare_fixture.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "support/inspect/server_fixture.hpp"
#include "inspect/facts/timestamps.hpp"

namespace {

using inspecttest::exec;
using inspecttest::ratesOf;
using inspecttest::ScratchDatabase;
using inspecttest::superuserOn;

// The counters of a session reach the statistics when it ends, or within a
// second while it lives.
void letStatisticsSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

inspect::Summary snapshotSummary(const std::string& db, const std::string& label) {
  return inspecttest::summaryOf(inspecttest::snapshotOf(db), label);
}

void query(pg::Conn& c, const std::string& sql) {
  auto rows = c.query(sql);
  ASSERT_TRUE(rows) << sql << ": " << rows.error().text();
}

// Two sessions that update two rows in opposite order: one of them is
// chosen as the deadlock's victim and rolled back, the other commits.
void deadlock(const std::string& db) {
  pg::Conn a = superuserOn(db), b = superuserOn(db);
  exec(a, "begin; update accounts set balance = balance + 1 where id = 1");
  exec(b, "begin; update accounts set balance = balance + 1 where id = 2");
  base::Expected<void> second;
  std::thread waits([&] { second = a.exec("update accounts set balance = balance + 1 where id = 2"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto first = b.exec("update accounts set balance = balance + 1 where id = 1");
  waits.join();
  ASSERT_NE(first.has_value(), second.has_value()) << "one of the two is the deadlock's victim";
  exec(first ? b : a, "commit");
  exec(first ? a : b, "rollback");
}

// How much a rate per second or per hour counted over the interval.
int64_t counted(std::optional<double> rate, const inspect::Comparison& c, double per) {
  return std::llround(rate.value_or(-1) * static_cast<double>(c.seconds) / per);
}

TEST(CompareOnServer, TheRatesShowTheWorkDone) {
  ScratchDatabase db("inspect_compare");
  db.run(R"(
create extension pg_stat_statements;
create table accounts (id int primary key, balance int);
insert into accounts values (1, 0), (2, 0);
create table tickets (id smallserial primary key);
select setval('tickets_id_seq', 10000);
create table growing (id int, body text);
)");
  const std::string marked = "select pg_sleep(0.3), 'inspect_compare' as marker";
  {
    pg::Conn c = superuserOn(db.name());
    for (int i = 0; i < 5; ++i) query(c, marked);
  }
  letStatisticsSettle();
  inspect::Summary before = snapshotSummary(db.name(), "before.json");

  {
    pg::Conn c = superuserOn(db.name());
    for (int i = 0; i < 100; ++i) exec(c, "insert into growing select g, repeat('x', 100) from generate_series(1, 1000) g");
    exec(c, "begin; insert into growing values (0, 'undone'); rollback");
    query(c, "set work_mem = '64kB'; select count(*) from (select g from generate_series(1, 200000) g order by g desc) s");
    query(c, "select nextval('tickets_id_seq') from generate_series(1, 1000)");
    for (int i = 0; i < 10; ++i) query(c, marked);
  }
  deadlock(db.name());
  letStatisticsSettle();
  inspect::Summary after = snapshotSummary(db.name(), "after.json");

  auto c = inspect::compare(before, after, false);
  ASSERT_TRUE(c) << c.error().text();
  const inspect::DatabaseRates& r = ratesOf(*c, db.name());
  EXPECT_EQ(r.reset, "");
  EXPECT_EQ(r.deadlocks, 1);
  // The rollback, and the deadlock's victim.
  EXPECT_EQ(counted(r.rollbacksPerSecond, *c, 1), 2);
  // The inserts, the survivor of the deadlock, and the collector's own.
  EXPECT_GE(counted(r.commitsPerSecond, *c, 1), 101);
  EXPECT_GE(counted(r.tempFilesPerHour, *c, 3600), 1);
  EXPECT_GT(*r.tempBytesPerHour, 0);
  ASSERT_TRUE(r.hitRatio);
  EXPECT_GT(*r.hitRatio, 0);
  EXPECT_LE(*r.hitRatio, 1);

  const std::string tickets = db.name() + ".public.tickets_id_seq";
  auto sequence = std::find_if(c->sequences.begin(), c->sequences.end(),
                               [&](const inspect::SequenceGrowth& s) { return s.value.name == tickets; });
  ASSERT_NE(sequence, c->sequences.end());
  EXPECT_EQ(sequence->value.before, 10000);
  EXPECT_EQ(sequence->value.after, 11000);
  EXPECT_EQ(inspect::limitText(*sequence), "32,767 (smallint column)");

  const std::string growing = db.name() + ".public.growing";
  auto table = std::find_if(c->tableSizes.begin(), c->tableSizes.end(),
                            [&](const inspect::Growth& g) { return g.name == growing; });
  ASSERT_NE(table, c->tableSizes.end());
  EXPECT_GT(table->after - table->before, 10 << 20);  // 100,000 rows of over 100 bytes

  // The statement ran 5 times before and 10 times between the snapshots.
  auto statement = std::find_if(c->statements.begin(), c->statements.end(), [&](const inspect::StatementChange& s) {
    return s.database == db.name() && s.query.find("as marker") != std::string::npos;
  });
  ASSERT_NE(statement, c->statements.end());
  EXPECT_FALSE(statement->fromZero);
  EXPECT_EQ(statement->calls, 10);
  EXPECT_GE(statement->totalMs, 2900);

  // Taken a day apart instead, the sequence's 1,000 values are a day's
  // worth: the date it runs out is known.
  before.takenAt = *after.takenAt - 86400;
  auto day = inspect::compare(before, after, false);
  ASSERT_TRUE(day) << day.error().text();
  auto daily = std::find_if(day->sequences.begin(), day->sequences.end(),
                            [&](const inspect::SequenceGrowth& s) { return s.value.name == tickets; });
  ASSERT_NE(daily, day->sequences.end());
  EXPECT_DOUBLE_EQ(daily->value.perDay, 1000);
  // (32,767 - 11,000) / 1,000 a day.
  EXPECT_EQ(inspect::projectionText(*day, daily->value.perDay, daily->toLimit, false),
            inspect::dateOf(*after.takenAt + static_cast<int64_t>(21.767 * 86400)) + " (in 21.8 days)");
}

// pg_stat_reset() between two snapshots: the database's counters are reset,
// and the comparison shows no rate for them.
TEST(CompareOnServer, AStatisticsResetBetweenTwoSnapshotsIsNoRate) {
  ScratchDatabase db("inspect_compare_reset");
  db.run("create table t (id int); insert into t select generate_series(1, 1000)");
  for (int i = 0; i < 20; ++i) db.run("insert into t values (1)");
  letStatisticsSettle();
  inspect::Summary before = snapshotSummary(db.name(), "before.json");
  db.run("select pg_stat_reset()");
  letStatisticsSettle();
  inspect::Summary after = snapshotSummary(db.name(), "after.json");
  auto c = inspect::compare(before, after, false);
  ASSERT_TRUE(c) << c.error().text();
  const inspect::DatabaseRates& r = ratesOf(*c, db.name());
  EXPECT_TRUE(r.reset.starts_with("statistics reset on ") || r.reset.starts_with("counters went back")) << r.reset;
  EXPECT_FALSE(r.commitsPerSecond);
  EXPECT_FALSE(r.hitRatio);
  // Other databases were not reset.
  EXPECT_EQ(ratesOf(*c, "postgres").reset, "");
}

TEST(CompareOnServer, TheServerThroughItsSocketAndThroughLoopbackIsOne) {
  const inspect::Document bySocket = inspecttest::snapshotThrough(testenv::primarySocket(), ",");
  const inspect::Document byLoopback = inspecttest::snapshotThrough(testenv::primaryTcp(), ",");
  inspect::Summary socket = inspecttest::summaryOf(bySocket, "socket.json");
  inspect::Summary loopback = inspecttest::summaryOf(byLoopback, "loopback.json");
  ASSERT_NE(socket.identity.host, loopback.identity.host);
  loopback.takenAt = *socket.takenAt + 60;  // taken within the same second, maybe
  auto c = inspect::compare(socket, loopback, false);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_TRUE(c->sameServer);
}

}  // namespace
