// SPDX-License-Identifier: Apache-2.0
#include "collect/collect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "collect/lock_retry.hpp"
#include "collect/queries.hpp"
#include "peers/run_peer.hpp"
#include "pg/limits.hpp"
#include "support/heap_watch.hpp"
#include "support/testenv.hpp"

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// A superuser connection outside the collector's read-only session, for set-up.
class Admin {
 public:
  Admin() {
    auto c = pg::Conn::connect(testenv::primaryTcp());
    if (!c) ADD_FAILURE() << c.error().text();
    else conn_ = std::move(*c);
  }
  ~Admin() = default;
  void exec(const std::string& sql, const std::string& db = "postgres") {
    if (db == "postgres") return check(sql, *conn_);
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.database = db;
    auto c = pg::Conn::connect(cfg);
    ASSERT_TRUE(c) << c.error().text();
    check(sql, *c);
    c->close();
  }

 private:
  static void check(const std::string& sql, pg::Conn& c) {
    auto done = c.exec(sql);
    EXPECT_TRUE(done) << sql << ": " << done.error().text();
  }
  std::optional<pg::Conn> conn_;
};

collect::CollectOptions options(pg::ConnConfig cfg, std::string databases) {
  collect::CollectOptions o;
  o.config = std::move(cfg);
  o.databases = std::move(databases);
  return o;
}

const std::vector<snapshot::Database>& databases(const snapshot::Snapshot& s) {
  static const std::vector<snapshot::Database> none;
  return s.databases ? *s.databases : none;
}

std::vector<std::string> visited(const snapshot::Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& db : databases(s)) names.push_back(db.name);
  return names;
}

const snapshot::Database* findDatabase(const snapshot::Snapshot& s, const std::string& name) {
  for (const auto& db : databases(s)) {
    if (db.name == name) return &db;
  }
  return nullptr;
}

pg::ConnConfig asUser(pg::ConnConfig cfg) {
  cfg.user = "collect_user";
  return cfg;
}

// Databases and a role of this test file only; the server is shared.
//   collect_a       the role's first database, at most one connection for it
//   collect_b       pg_stat_statements in a schema the role may not use
//   collect_c       pg_stat_statements in public
//   collect_locked  the role may not connect
//   collect_tables  a table "child" with a foreign key, for tests that lock it
class CollectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TearDownTestSuite();
    Admin a;
    a.exec("create role collect_user login");
    for (const char* db : {"collect_a", "collect_b", "collect_c", "collect_locked", "collect_tables"}) {
      a.exec(std::string("create database ") + db);
    }
    a.exec("alter database collect_a connection limit 1");
    a.exec("revoke connect on database collect_locked from public");
    a.exec("create schema pgss; create extension pg_stat_statements schema pgss", "collect_b");
    a.exec("create extension pg_stat_statements", "collect_c");
    a.exec("create table parent (id int primary key); create table child (id int primary key, parent_id int references parent)",
           "collect_tables");
  }
  static void TearDownTestSuite() {
    Admin a;
    for (const char* db : {"collect_a", "collect_b", "collect_c", "collect_locked", "collect_tables"}) {
      a.exec(std::string("drop database if exists ") + db + " with (force)");
    }
    a.exec("drop role if exists collect_user");
  }
};

TEST_F(CollectTest, SessionStatementTimeout) {
  struct Case {
    base::Duration timeout;
    const char* want;
  } cases[] = {{0ns, "60000"}, {999us, "60000"}, {-999us, "60000"}, {1500ms, "1500"}, {90s, "90000"}};
  for (const Case& tc : cases) {
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.queryTimeout = tc.timeout;
    auto c = collect::openSession(cfg);
    ASSERT_TRUE(c) << c.error().text();
    auto r = c->query("select setting from pg_settings where name = 'statement_timeout'");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->rows.at(0).str("setting"), tc.want) << tc.timeout.count() << "ns";
    c->close();
  }

  // The server refuses a negative timeout, and that ends the run.
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.queryTimeout = -1ms;
  auto s = collect::collect(options(cfg, ","));
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().text(), StartsWith("connect to 127.0.0.1:" + cfg.port + "/postgres as postgres: "));
  ASSERT_NE(pg::findPgError(s.error()), nullptr);
  EXPECT_EQ(pg::findPgError(s.error())->code, "22023");
}

// Other sessions see the collector's under the name the user chose, else
// the program's. The server cleans a name of what it cannot show, bytes
// that are not UTF-8 included, and the session still starts.
TEST_F(CollectTest, SessionApplicationName) {
  auto admin = pg::Conn::connect(testenv::primaryTcp());
  ASSERT_TRUE(admin) << admin.error().text();
  const struct {
    std::string name, seen;
  } cases[] = {
      {"", "brivane-ostrel"},
      {"nightly 'audit' \\ run", "nightly 'audit' \\ run"},
      {"caf\xe9", "caf?"},
  };
  for (const auto& tc : cases) {
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.appName = tc.name;
    auto c = collect::openSession(cfg);
    ASSERT_TRUE(c) << tc.name << ": " << c.error().text();
    auto pid = c->query("select pg_backend_pid() as pid");
    ASSERT_TRUE(pid) << pid.error().text();
    auto seen = admin->query("select application_name as a from pg_stat_activity where pid = " + pid->rows.at(0).str("pid"));
    ASSERT_TRUE(seen) << seen.error().text();
    ASSERT_EQ(seen->rows.size(), 1u);
    EXPECT_EQ(seen->rows[0].str("a"), tc.seen) << tc.name;
    c->close();
  }
}

TEST_F(CollectTest, RunRecordsResultOrError) {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.queryTimeout = 1s;
  auto c = collect::openSession(cfg);
  ASSERT_TRUE(c) << c.error().text();
  pg::Conn& conn = *c;
  collect::ResultBudget budget;

  auto ok = collect::runCheck(conn, "select 1 as one, null as nothing", budget);
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok.has_value());
  EXPECT_THAT(ok->cols, ElementsAreArray({"one", "nothing"}));
  EXPECT_THAT(ok->rows.at(0).values(), ElementsAreArray({pg::Value("1"), pg::Value()}));

  struct Case {
    const char* sql;
    const char* code;
    const char* message;
  } failures[] = {
      {"create table collect_t (x int)", "25006", "cannot execute CREATE TABLE in a read-only transaction"},
      {"select 1/0", "22012", "division by zero"},
      {"select pg_sleep(3)", "57014", "canceling statement due to statement timeout"},
  };
  for (const Case& tc : failures) {
    auto q = collect::runCheck(conn, tc.sql, budget);
    EXPECT_FALSE(q.has_value()) << tc.sql;
    ASSERT_FALSE(q.has_value()) << tc.sql;
    EXPECT_EQ(q.error().code, tc.code);
    EXPECT_EQ(q.error().message, tc.message);
  }

  // The same failures inside one batch, between checks that succeed: each
  // outcome is the one it has alone.
  std::vector<collect::CheckSql> batch = {{"before", "select 'b' as v"}};
  for (const Case& tc : failures) batch.push_back({tc.sql, tc.sql});
  batch.push_back({"after", "select 'a' as v"});
  snapshot::Results got;
  collect::runBatch(conn, batch, budget, got);
  ASSERT_EQ(got.size(), batch.size());
  EXPECT_EQ(got.at("before").value().rows.at(0).str("v"), "b");
  EXPECT_EQ(got.at("after").value().rows.at(0).str("v"), "a");
  for (const Case& tc : failures) {
    const snapshot::QResult& q = got.at(tc.sql);
    ASSERT_FALSE(q.has_value()) << tc.sql;
    EXPECT_EQ(q.error().code, tc.code);
    EXPECT_EQ(q.error().message, tc.message);
  }

  // A lost connection: once the server's farewell is read, the failures carry
  // no SQLSTATE, and inside a batch the rest fail at once naming the first.
  auto pid = collect::runCheck(conn, "select pg_backend_pid() as pid", budget);
  ASSERT_TRUE(pid.has_value());
  Admin().exec("select pg_terminate_backend(" + pid->rows.at(0).str("pid") + ", 60000)");
  collect::runCheck(conn, "select 1", budget);
  auto lost = collect::runCheck(conn, "select 1", budget);
  ASSERT_FALSE(lost.has_value());
  EXPECT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().code, "");
  EXPECT_NE(lost.error().message, "");
  snapshot::Results afterLoss;
  collect::runBatch(conn, {{"x", "select 1"}, {"y", "select 2"}}, budget, afterLoss);
  for (const char* name : {"x", "y"}) {
    ASSERT_FALSE(afterLoss.at(name).has_value());
    EXPECT_EQ(afterLoss.at(name).error().message, lost.error().message);
  }
  conn.close();
}

// A result over the budget of one check, or over what is left of the run's,
// is recorded as that check's error; the results and error texts kept count
// against the run.
TEST_F(CollectTest, ResultBudget) {
  auto c = collect::openSession(testenv::primaryTcp());
  ASSERT_TRUE(c) << c.error().text();
  const std::string wide = "select repeat('x', 20000) as v";
  struct Case {
    const char* name;
    collect::ResultBudget budget;
    std::string error;  // empty: kept
  } cases[] = {
      {"within both", {.perCheck = 30000, .perRun = 60000, .used = 0}, ""},
      {"over the check's", {.perCheck = 10000, .perRun = 60000, .used = 0},
       "result set too large: more than 10000 bytes for one check"},
      {"over what is left of the run's", {.perCheck = 30000, .perRun = 60000, .used = 50000},
       "result set too large: the results of this run would pass 60000 bytes"},
      {"default limits", {}, ""},
  };
  for (Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    size_t before = tc.budget.used;
    auto q = collect::runCheck(*c, wide, tc.budget);
    if (tc.error.empty()) {
      ASSERT_TRUE(q.has_value()) << q.error().message;
      EXPECT_EQ(tc.budget.used, before + pg::resultBytes(*q));
      EXPECT_GT(tc.budget.used, before + 20000);
    } else {
      ASSERT_FALSE(q.has_value());
      EXPECT_EQ(q.error().code, "");
      EXPECT_EQ(q.error().message, tc.error);
      EXPECT_EQ(tc.budget.used, before + tc.error.size());
    }
    auto next = collect::runCheck(*c, "select 1", tc.budget);  // the connection goes on
    EXPECT_TRUE(next.has_value());
  }

  // In a batch each answer's limit comes from what the answers before it
  // left: two wide results fit the run's budget, the third no longer does.
  collect::ResultBudget budget{.perCheck = 30000, .perRun = 60000, .used = 0};
  snapshot::Results got;
  collect::runBatch(*c, {{"first", wide}, {"second", wide}, {"third", wide}}, budget, got);
  EXPECT_TRUE(got.at("first").has_value());
  EXPECT_TRUE(got.at("second").has_value());
  ASSERT_FALSE(got.at("third").has_value());
  EXPECT_EQ(got.at("third").error().message, "result set too large: the results of this run would pass 60000 bytes");
  EXPECT_EQ(budget.used, pg::resultBytes(*got.at("first")) + pg::resultBytes(*got.at("second")) +
                             got.at("third").error().message.size());
  c->close();
}

TEST_F(CollectTest, IdentityAndHost) {
  char name[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  struct Case {
    pg::ConnConfig cfg;
    std::string host;
  } cases[] = {{testenv::primarySocket(), name}, {testenv::primaryTcp(), "127.0.0.1"}};
  for (const Case& tc : cases) {
    collect::CollectOptions o = options(tc.cfg, ",");
    o.client = "ACME";
    o.email = "ops@example.com";
    o.ramBytes = 1 << 30;
    auto s = collect::collect(o);
    ASSERT_TRUE(s) << s.error().text();
    const snapshot::Snapshot& snap = *s;
    EXPECT_EQ(snap.host, tc.host);
    EXPECT_THAT(snap.collectedAt, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
    EXPECT_EQ(snap.client, "ACME");
    EXPECT_EQ(snap.email, "ops@example.com");
    EXPECT_EQ(snap.options.ramBytes, 1 << 30);

    const snapshot::Meta& m = snap.meta;
    EXPECT_THAT(m.serverVersion, StartsWith("15."));
    EXPECT_EQ(m.versionNum, std::stoll(testenv::fact("PGTEST_VERSION")));
    EXPECT_FALSE(m.inRecovery);
    EXPECT_TRUE(m.superuser);
    EXPECT_TRUE(m.statsPriv);
    EXPECT_EQ(m.connectedAs, "postgres");
    EXPECT_FALSE(m.tls);

    // The cluster pass ran; a check that does not apply (a primary is not a standby) left no member.
    ASSERT_TRUE(snap.cluster.contains("settings"));
    EXPECT_TRUE(snap.cluster.at("settings").has_value());
    EXPECT_FALSE(snap.cluster.contains("repl_standby"));
    EXPECT_FALSE(snap.databases);
  }
}

TEST_F(CollectTest, DatabaseSelection) {
  const std::vector<std::string> ours = {"collect_a", "collect_b", "collect_c", "collect_locked", "postgres"};
  struct Case {
    std::string databases;
    std::vector<std::string> want;  // in the server's order; empty: "databases" stays null
  } cases[] = {
      {"", ours},
      {"all", ours},
      {"ALL", {}},
      {" all", {}},
      {",", {}},
      {"COLLECT_A", {}},
      {"collect_c, collect_a ,collect_b", {"collect_a", "collect_b", "collect_c"}},
      {"collect_b,no_such_db", {"collect_b"}},
      {"\u00a0collect_c\u3000\u0085\t", {"collect_c"}},
      {"postgres,collect_a", {"collect_a", "postgres"}},
  };
  for (const Case& tc : cases) {
    auto s = collect::collect(options(testenv::primaryTcp(), tc.databases));
    ASSERT_TRUE(s) << s.error().text();
    std::vector<std::string> got;
    for (const std::string& name : visited(*s)) {
      // Other tests may add databases to the shared server.
      if (std::ranges::find(ours, name) != ours.end()) got.push_back(name);
    }
    EXPECT_EQ(got, tc.want) << '"' << tc.databases << '"';
    EXPECT_EQ(s->databases.has_value(), !tc.want.empty()) << '"' << tc.databases << '"';
    for (const snapshot::Database& db : databases(*s)) {
      EXPECT_EQ(db.error, "") << db.name;
      ASSERT_TRUE(db.results) << db.name;
      EXPECT_EQ(db.results->size(), collect::databaseChecks().size()) << db.name;
    }
  }
}

TEST_F(CollectTest, FirstDatabaseReusesFirstConnectionAndRefusedDatabaseIsRecorded) {
  // collect_a admits one connection of the role: a second one would fail.
  pg::ConnConfig cfg = asUser(testenv::primaryTcp());
  cfg.database = "collect_a";
  auto s = collect::collect(options(cfg, "collect_locked,collect_a"));
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_THAT(visited(*s), ElementsAreArray({"collect_a", "collect_locked"}));
  EXPECT_FALSE(s->meta.superuser);
  EXPECT_FALSE(s->meta.statsPriv);
  EXPECT_EQ(s->meta.connectedAs, "collect_user");

  const snapshot::Database* first = findDatabase(*s, "collect_a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->error, "");
  ASSERT_TRUE(first->results);
  EXPECT_EQ(first->results->size(), collect::databaseChecks().size());

  const snapshot::Database* locked = findDatabase(*s, "collect_locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_THAT(locked->error, HasSubstr("permission denied for database"));
  EXPECT_THAT(locked->error, ::testing::Not(StartsWith("connect to")));
  EXPECT_FALSE(locked->results);
}

TEST_F(CollectTest, TopQueriesFromFirstDatabaseWithTheExtension) {
  struct Case {
    std::string name;
    pg::ConnConfig cfg;
    std::string databases;
    bool present;
    std::string code;  // empty: a result is expected
  } cases[] = {
      {"none has it", testenv::primaryTcp(), "collect_a", false, ""},
      // The text names "public".pg_stat_statements, which only collect_c has.
      {"second has it", testenv::primaryTcp(), "collect_a,collect_c", true, ""},
      // collect_b's schema is closed to the role; collect_c is not tried again.
      {"first fails", asUser(testenv::primaryTcp()), "collect_b,collect_c", true, "42501"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto s = collect::collect(options(tc.cfg, tc.databases));
    ASSERT_TRUE(s) << s.error().text();
    const snapshot::Results& cluster = s->cluster;
    ASSERT_EQ(cluster.contains("top_queries"), tc.present);
    if (!tc.present) continue;
    const snapshot::QResult& top = cluster.at("top_queries");
    if (tc.code.empty()) {
      ASSERT_TRUE(top.has_value()) << top.error().message;
      EXPECT_THAT(top->cols, ::testing::Contains("total_ms"));
    } else {
      ASSERT_FALSE(top.has_value());
      EXPECT_EQ(top.error().code, tc.code);
      EXPECT_EQ(top.error().message, "permission denied for schema pgss");
    }
  }
}

// Another session holding "child" in ACCESS EXCLUSIVE mode until release().
class TableLock {
 public:
  TableLock() {
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.database = "collect_tables";
    auto c = pg::Conn::connect(cfg);
    if (!c) {
      ADD_FAILURE() << c.error().text();
      return;
    }
    conn_ = std::move(*c);
    auto locked = conn_->exec("begin; lock table child in access exclusive mode");
    EXPECT_TRUE(locked) << locked.error().text();
  }
  void release() {
    if (!conn_) return;
    auto committed = conn_->exec("commit");
    EXPECT_TRUE(committed) << committed.error().text();
  }

 private:
  std::optional<pg::Conn> conn_;
};

// A check that gave up waiting for a lock runs once more after the others,
// after the pause; what the second try gives is kept.
TEST_F(CollectTest, LockTimeoutIsTriedAgainOnce) {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.database = "collect_tables";
  const std::vector<collect::CheckSql> checks = {{"sized", "select pg_total_relation_size('public.child') as bytes"},
                                                 {"free", "select 1 as one"}};
  const struct {
    const char* name;
    bool locked;
    bool releasedInPause;
    int pauses;
    bool sizedKept;
  } cases[] = {
      {"lock released before the second try", true, true, 1, true},
      {"lock held throughout", true, false, 1, false},
      {"no lock: nothing to try again", false, false, 0, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto c = collect::openSession(cfg);
    ASSERT_TRUE(c) << c.error().text();
    std::optional<TableLock> lock;
    if (tc.locked) lock.emplace();
    collect::ResultBudget budget;
    snapshot::Results got;
    collect::runBatch(*c, checks, budget, got);
    int pauses = 0;
    collect::retryLockTimeouts(*c, checks, budget, got, [&] {
      ++pauses;
      if (tc.releasedInPause) lock->release();
    });
    EXPECT_EQ(pauses, tc.pauses);
    EXPECT_TRUE(got.at("free").has_value());
    ASSERT_EQ(got.at("sized").has_value(), tc.sizedKept);
    if (!tc.sizedKept) {
      EXPECT_EQ(got.at("sized").error().code, "55P03");
      EXPECT_EQ(got.at("sized").error().message, "canceling statement due to lock timeout");
    }
    if (lock) lock->release();
    c->close();
  }

  EXPECT_EQ(collect::lockRetryPause(0ns), 1s);
  EXPECT_EQ(collect::lockRetryPause(90s), 1s);
  EXPECT_EQ(collect::lockRetryPause(300ms), 300ms);
}

// A table locked for the whole run: the checks that need it keep their lock
// timeout, every other check and database is collected.
TEST_F(CollectTest, TableLockedThroughoutTheRun) {
  TableLock lock;
  auto s = collect::collect(options(testenv::primaryTcp(), "collect_a,collect_tables"));
  lock.release();
  ASSERT_TRUE(s) << s.error().text();
  const snapshot::Database* locked = findDatabase(*s, "collect_tables");
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(locked->results);
  EXPECT_EQ(locked->results->size(), collect::databaseChecks().size());
  ASSERT_FALSE(locked->results->at("inv_tables").has_value());
  std::vector<std::string> failed;
  for (const auto& [name, outcome] : *locked->results) {
    if (outcome) continue;
    failed.push_back(name);
    EXPECT_EQ(outcome.error().code, "55P03") << name;
    EXPECT_EQ(outcome.error().message, "canceling statement due to lock timeout") << name;
  }
  EXPECT_LT(failed.size(), locked->results->size()) << testing::PrintToString(failed);
  const snapshot::Database* other = findDatabase(*s, "collect_a");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(other->results);
  for (const auto& [name, outcome] : *other->results) EXPECT_TRUE(outcome.has_value()) << name;
}

// A server too old to support (its number also written as a decimal number,
// which reads as it does everywhere else), a garbled version number (not read
// as 0, "older than 10"), and a peer whose identity query yields no row.
TEST(CollectPeer, UnusableIdentityEndsTheRunAndClosesTheConnection) {
  struct Case {
    std::vector<std::optional<std::string>> row;  // empty: no row
    std::string error;
  } cases[] = {
      {{"90624", "f", "t", "t", "postgres"}, "PostgreSQL 9.6.24 is older than 10 and not supported"},
      {{"9.0624e4", "f", "t", "t", "postgres"}, "PostgreSQL 9.6.24 is older than 10 and not supported"},
      {{"99999.9", "f", "t", "t", "postgres"}, "PostgreSQL 9.6.24 is older than 10 and not supported"},
      {{"16x", "f", "t", "t", "postgres"}, "the server's version number \"16x\" is not a number"},
      {{}, "identity query returned no row"},
  };
  for (const Case& tc : cases) {
    peers::RunPeer peer({.serverVersion = "9.6.24", .identity = tc.row});
    auto s = collect::collect(options(peer.config(), ","));
    peer.wait();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), tc.error);
    EXPECT_TRUE(peer.terminated()) << "the first connection was not closed";
  }
}

// A check whose answer would exhaust the machine's memory is recorded as an
// error; the other checks and the run go on.
TEST(CollectPeer, OversizedCheckIsRecordedAndTheRunGoesOn) {
  const std::vector<std::optional<std::string>> nulls(65535);
  std::string wide = peers::rowDescription({"name"});
  for (int i = 0; i < 30; ++i) wide += peers::dataRow(nulls);  // 78 MB in memory if kept
  peers::RunPeer peer({.replies = {{"select name, setting", wide}}});
  auto s = collect::collect(options(peer.config(), ","));
  peer.wait();
  ASSERT_TRUE(s) << s.error().text();
  const snapshot::Results& cluster = s->cluster;
  ASSERT_FALSE(cluster.at("settings").has_value());
  EXPECT_EQ(cluster.at("settings").error().message, "result set too large: more than 64 MiB for one check");
  EXPECT_TRUE(cluster.at("archiver").has_value());
  EXPECT_TRUE(cluster.at("superusers").has_value());
}

// Answers a real server never sends, or never at that size, are read within
// their limits: rows to the session set-up are dropped as they come, the
// identity query and the database list have a limit of their own, and every
// check's error keeps only its start. What the run holds stays small.
TEST(CollectPeer, AnswersAreReadWithinTheirLimits) {
  auto rowsOf = [](std::vector<std::string> cols, const std::vector<std::optional<std::string>>& row, size_t n) {
    std::string r = peers::rowDescription(cols);
    for (size_t i = 0; i < n; ++i) r += peers::dataRow(row);
    return r;
  };
  const std::string mib(size_t{1} << 20, 'n');
  const std::string identity = "select current_setting('server_version_num')";
  const size_t small = size_t{8} << 20;
  struct Case {
    const char* name;
    peers::RunPeer::Options peer;
    std::string error;  // empty: the run succeeds
    size_t heldAtMost;
  } cases[] = {
      {"16 MiB of rows to the session set-up", {.replies = {{"SET", rowsOf({"x"}, {mib}, 16)}}}, "", small},
      {"an error of 4 MiB to every check",
       {.databases = {"db"}, .otherwise = peers::errorResponse("XX000", std::string(size_t{4} << 20, 'e'))}, "", small},
      {"1 MiB of rows to the identity query",
       {.replies = {{identity, rowsOf({"v", "rec", "su", "stats", "me"}, {"150000", "f", "t", "t", "postgres"}, 20000)}}},
       "result set too large: more than 16 KiB for the server's identity", small},
      {"a database list of 65 MiB", {.replies = {{"select datname", rowsOf({"datname"}, {mib}, 65)}}},
       "result set too large: more than 64 MiB for the database list", pg::kMaxCheckResult + small},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::RunPeer peer(c.peer);
    const collect::CollectOptions o = options(peer.config(), "");
    std::optional<base::Expected<snapshot::Snapshot>> s;
    {
      testsupport::HeapWatch heap;
      s = collect::collect(o);
      EXPECT_LT(heap.peakBytes(), c.heldAtMost);
    }
    peer.wait();
    if (c.error.empty()) {
      ASSERT_TRUE(*s) << s->error().text();
      for (const auto& [name, outcome] : (*s)->cluster) {
        if (!outcome) {
          EXPECT_LE(outcome.error().message.size(), pg::kMaxErrorResponse) << name;
        }
      }
    } else {
      ASSERT_FALSE(*s);
      EXPECT_EQ(s->error().text(), c.error);
    }
  }
}

// Error texts count against the run's budget like results: what no longer
// fits is cut, down to the mark alone.
TEST(CollectPeer, ErrorTextsCountAgainstTheRunsBudget) {
  peers::RunPeer peer({.otherwise = peers::errorResponse("XX000", std::string(size_t{1} << 20, 'e'))});
  auto c = pg::Conn::connect(peer.config());
  ASSERT_TRUE(c) << c.error().text();
  collect::ResultBudget budget{.perCheck = 1 << 20, .perRun = 100000, .used = 0};
  snapshot::Results got;
  collect::runBatch(*c, {{"a", "select 1"}, {"b", "select 2"}, {"c", "select 3"}}, budget, got);
  const std::string& a = got.at("a").error().message;
  const std::string& b = got.at("b").error().message;
  // The start of the ErrorResponse, after "SERROR\0CXX000\0M", then what is left.
  EXPECT_EQ(a, std::string(pg::kMaxErrorResponse - 15, 'e') + std::string(pg::kCutMark));
  EXPECT_EQ(b, std::string(100000 - a.size(), 'e') + std::string(pg::kCutMark));
  EXPECT_EQ(got.at("c").error().message, pg::kCutMark);
  EXPECT_EQ(budget.used, a.size() + b.size() + pg::kCutMark.size());
  c->close();
  peer.wait();
}

// A database listed twice is visited once; beyond the ceiling the rest is
// listed as not visited. (Every database but the first one connected to
// refuses its connection, which is recorded as it comes.)
TEST(CollectPeer, DatabasesAreVisitedOnceAndUpToTheCeiling) {
  std::vector<std::string> names = {"db", "b", "db", "a", "b"};
  for (size_t i = 0; i < pg::kMaxDatabases; ++i) names.push_back("n" + std::to_string(i));
  names.push_back("a");
  peers::RunPeer peer({.databases = names});
  auto s = collect::collect(options(peer.config(), ""));
  peer.wait();
  ASSERT_TRUE(s) << s.error().text();
  const auto& dbs = databases(*s);
  ASSERT_EQ(dbs.size(), pg::kMaxDatabases + 3);
  EXPECT_EQ(dbs[0].name, "db");
  EXPECT_TRUE(dbs[0].results);
  EXPECT_EQ(dbs[1].name, "b");
  EXPECT_EQ(dbs[2].name, "a");
  EXPECT_THAT(dbs[1].error, HasSubstr("connection refused"));
  const std::string notVisited = "not visited";
  for (size_t i = 0; i < dbs.size(); ++i) {
    EXPECT_EQ(dbs[i].error == notVisited, i >= pg::kMaxDatabases) << i << " " << dbs[i].name;
  }
  EXPECT_EQ(dbs.back().name, "n" + std::to_string(pg::kMaxDatabases - 1));
  EXPECT_FALSE(dbs.back().results);
}

// A ReadyForQuery without the end of a statement before it breaks the
// connection: that check and the later ones of its batch record the fault
// instead of each holding the answer to the check before; the run goes on.
TEST(CollectPeer, ReadyForQueryTooEarlyBreaksTheConnection) {
  const std::string pgssSchema = "select n.nspname from pg_extension";
  peers::RunPeer peer(
      {.databases = {"db"}, .replies = {{pgssSchema, peers::rowDescription({"nspname"}) + peers::readyForQuery()}}});
  auto s = collect::collect(options(peer.config(), ""));
  peer.wait();
  ASSERT_TRUE(s) << s.error().text();
  ASSERT_EQ(databases(*s).size(), 1u);
  const snapshot::Results& results = *databases(*s)[0].results;
  bool broken = false;
  for (const collect::Check& check : collect::databaseChecks()) {
    if (check.build(s->meta, false).starts_with(pgssSchema)) broken = true;
    const snapshot::QResult& outcome = results.at(check.name);
    ASSERT_EQ(outcome.has_value(), !broken) << check.name;
    if (broken) {
      EXPECT_THAT(outcome.error().message, HasSubstr("protocol error: ReadyForQuery before the end of a statement"))
          << check.name;
    }
  }
  EXPECT_TRUE(broken);
}

}  // namespace

namespace {

// The log of a run peer cut into rounds: the queries that arrived before an
// answer, then the answers, which must be to those queries in that order.
std::vector<std::vector<std::string>> rounds(const std::vector<std::string>& log) {
  std::vector<std::vector<std::string>> out;
  size_t i = 0;
  while (i < log.size()) {
    std::vector<std::string> sent;
    for (; i < log.size() && log[i].starts_with("> "); ++i) sent.push_back(log[i].substr(2));
    for (const std::string& sql : sent) {
      EXPECT_EQ(i < log.size() ? log[i++] : "", "< " + sql);
    }
    out.push_back(std::move(sent));
  }
  return out;
}

std::vector<std::string> texts(const std::vector<collect::Check>& checks, const snapshot::Meta& meta) {
  std::vector<std::string> out;
  for (const collect::Check& check : checks) {
    if (std::string sql = check.build(meta, false); !sql.empty()) out.push_back(sql);
  }
  return out;
}

}  // namespace

// A whole run's round trips: the session set-up with the identity query in
// one flight, the cluster checks with the database list, the database's
// checks, then the top statements that need their answer.
TEST(CollectPeer, ChecksOfABatchArriveBeforeAnyAnswer) {
  peers::RunPeer peer({.databases = {"db"},
                       .replies = {{"select n.nspname from pg_extension",
                                    peers::rowDescription({"nspname"}) + peers::dataRow({"public"})}}});
  auto s = collect::collect(options(peer.config(), ""));
  peer.wait();
  ASSERT_TRUE(s) << s.error().text();
  auto got = rounds(peer.log());
  ASSERT_EQ(got.size(), 4u);
  ASSERT_EQ(got[0].size(), 2u);
  EXPECT_EQ(got[0][0], collect::setupSql(peer.config()));
  EXPECT_THAT(got[0][1], StartsWith("select current_setting('server_version_num')"));
  std::vector<std::string> cluster = texts(collect::clusterChecks(), s->meta);
  cluster.push_back("select datname from pg_database where datallowconn and not datistemplate order by datname");
  EXPECT_EQ(got[1], cluster);
  EXPECT_EQ(got[2], texts(collect::databaseChecks(), s->meta));
  EXPECT_EQ(got[3], std::vector<std::string>{collect::topQueriesSql(s->meta, false, "public")});
  EXPECT_TRUE(s->cluster.contains("top_queries"));
}

// A set-up the server refuses: what answered behind it in the same flight
// ran in a session that was not set up, and is never used. The first
// session's refusal ends the run as it always did; a database's batch keeps
// none of its checks' answers.
TEST(CollectPeer, NothingBehindARefusedSetUpIsUsed) {
  const std::string refused = peers::errorResponse("42501", "permission denied to set parameter");
  {
    peers::RunPeer peer({.replies = {{"SET default_transaction_read_only", refused}}});
    auto s = collect::collect(options(peer.config(), ""));
    peer.wait();
    ASSERT_FALSE(s);
    EXPECT_THAT(s.error().text(), StartsWith("connect to "));
    EXPECT_THAT(s.error().text(), HasSubstr("permission denied to set parameter"));
    auto got = rounds(peer.log());
    ASSERT_EQ(got.size(), 1u) << "no check goes out after the refusal";
  }
  peers::RunPeer peer({.replies = {{"SET", refused}}});
  auto c = pg::Conn::connect(peer.config());
  ASSERT_TRUE(c) << c.error().text();
  collect::ResultBudget budget;
  snapshot::Results into;
  const std::vector<collect::CheckSql> checks = {{"one", "select 1"}, {"two", "select 2"}};
  collect::BatchAnswers a = collect::runBatch(*c, checks, budget, into, {.setUp = "SET lock_timeout = 2000"});
  c->close();
  peer.wait();
  ASSERT_FALSE(a.setUp);
  EXPECT_THAT(a.setUp.error().text(), HasSubstr("permission denied to set parameter"));
  EXPECT_TRUE(into.empty());
  EXPECT_EQ(budget.used, 0u);
  ASSERT_EQ(rounds(peer.log()).size(), 1u);
  EXPECT_EQ(rounds(peer.log())[0].size(), 3u) << "the checks went out in the set-up's flight";
}
