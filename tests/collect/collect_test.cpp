/*
 * Runs the collector against a live PostgreSQL server and, where a real server cannot give the
 * needed answer, against a scripted peer. The fixture creates its databases and role once through
 * a superuser connection, and its tests then share them, so none may change them. Some tests call
 * the session opener and the single-query runner directly. The others make a whole run and inspect
 * the snapshot it returns: identity, cluster results and one entry per visited database. A failed
 * check is expected to stay inside the snapshot as an error, while an unusable first connection or
 * identity fails the run.
 */
#include "collect/collect.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "collect/queries.hpp"
#include "peers/run_peer.hpp"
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
    auto c = pg::Connect(testenv::primaryTCP());
    // ADD_FAILURE is used because the ASSERT macros return from the function, which a constructor
    // does not allow.
    if (!c) ADD_FAILURE() << c.error().text();
    else conn_ = std::move(*c);
  }
  ~Admin() {
    if (conn_) pg::Close(*conn_);
  }
  // A PostgreSQL session is bound to one database, so any name other than "postgres" gets a
  // connection of its own, closed again after the statement.
  void exec(const std::string& sql, const std::string& db = "postgres") {
    if (db == "postgres") return check(sql, *conn_);
    pg::ConnConfig cfg = testenv::primaryTCP();
    cfg.Database = db;
    auto c = pg::Connect(cfg);
    // A failed ASSERT leaves just this function; the calling set-up goes on with its next
    // statement.
    ASSERT_TRUE(c) << c.error().text();
    check(sql, **c);
    pg::Close(**c);
  }

 private:
  static void check(const std::string& sql, pg::Conn& c) {
    auto err = pg::Exec(c, sql);
    EXPECT_FALSE(err) << sql << ": " << err->text();
  }
  std::unique_ptr<pg::Conn> conn_;
};

// The databases text is passed on as written. Tests that need the cluster pass alone give ",",
// which names no database.
collect::CollectOptions options(pg::ConnConfig cfg, std::string databases) {
  collect::CollectOptions o;
  o.Config = std::move(cfg);
  o.Databases = std::move(databases);
  return o;
}

// Returns a reference into the snapshot, which must outlive it; the static empty vector gives the
// null case something lasting to refer to. Null and an empty list look alike here, so a test that
// cares must look at the optional itself.
const std::vector<snapshot::Database>& databases(const snapshot::Snapshot& s) {
  static const std::vector<snapshot::Database> none;
  return s.Databases ? *s.Databases : none;
}

std::vector<std::string> visited(const snapshot::Snapshot& s) {
  std::vector<std::string> names;
  for (const auto& db : databases(s)) names.push_back(db.Name);
  return names;
}

// The pointer refers into the snapshot and is null when the database was not visited.
const snapshot::Database* findDatabase(const snapshot::Snapshot& s, const std::string& name) {
  for (const auto& db : databases(s)) {
    if (db.Name == name) return &db;
  }
  return nullptr;
}

pg::ConnConfig asUser(pg::ConnConfig cfg) {
  cfg.User = "collect_user";
  return cfg;
}

// Databases and a role of this test file only; the server is shared.
//   collect_a       the role's first database, at most one connection for it
//   collect_b       pg_stat_statements in a schema the role may not use
//   collect_c       pg_stat_statements in public
//   collect_locked  the role may not connect
class CollectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Clearing first removes what an aborted earlier run left behind, which would make the create
    // statements fail.
    TearDownTestSuite();
    Admin a;
    a.exec("create role collect_user login");
    for (const char* db : {"collect_a", "collect_b", "collect_c", "collect_locked"}) {
      // CREATE DATABASE may not run inside a transaction block, and several statements sent as one
      // string form one, so each goes out alone.
      a.exec(std::string("create database ") + db);
    }
    // Superusers are exempt from the connection limit, so it binds collect_user but not the tests
    // that connect as postgres.
    a.exec("alter database collect_a connection limit 1");
    // PUBLIC may connect to a new database by default, and the role has no grant of its own. A
    // superuser still gets in, which is why runs as postgres can visit collect_locked.
    a.exec("revoke connect on database collect_locked from public");
    // A new schema grants nothing to other roles, so collect_user can connect to collect_b but
    // gets a permission error when it names an object in pgss.
    a.exec("create schema pgss; create extension pg_stat_statements schema pgss", "collect_b");
    a.exec("create extension pg_stat_statements", "collect_c");
  }
  static void TearDownTestSuite() {
    Admin a;
    for (const char* db : {"collect_a", "collect_b", "collect_c", "collect_locked"}) {
      // "if exists" lets this run before anything was created, and "with (force)" ends sessions
      // still attached, which would otherwise block the drop.
      a.exec(std::string("drop database if exists ") + db + " with (force)");
    }
    a.exec("drop role if exists collect_user");
  }
};

TEST_F(CollectTest, SessionStatementTimeout) {
  struct Case {
    pg::Duration timeout;
    // The setting is expected in whole milliseconds, and a timeout that truncates to zero, of
    // either sign, gives the default of 60000. So 999us and -999us both act like 0, while 90s
    // shows that the default is not an upper limit.
    const char* want;
  } cases[] = {{0ns, "60000"}, {999us, "60000"}, {-999us, "60000"}, {1500ms, "1500"}, {90s, "90000"}};
  for (const Case& tc : cases) {
    pg::ConnConfig cfg = testenv::primaryTCP();
    cfg.QueryTimeout = tc.timeout;
    auto c = collect::open(cfg);
    ASSERT_TRUE(c) << c.error().text();
    // pg_settings reports the plain number in milliseconds, where SHOW would format it with a
    // unit, such as "1min".
    auto r = pg::Query(**c, "select setting from pg_settings where name = 'statement_timeout'");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->Rows.at(0).Str("setting"), tc.want) << tc.timeout.count() << "ns";
    pg::Close(**c);
  }

  // The server refuses a negative timeout, and that ends the run.
  pg::ConnConfig cfg = testenv::primaryTCP();
  // Unlike -999us above, this is a whole millisecond, so it does not truncate to zero and reaches
  // the server as a negative value.
  cfg.QueryTimeout = -1ms;
  auto s = collect::Collect(options(cfg, ","));
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().text(), StartsWith("connect to 127.0.0.1:" + cfg.Port + "/postgres as postgres: "));
  // A non-null pgError shows that the server itself refused; its SQLSTATE 22023 means an invalid
  // parameter value.
  ASSERT_NE(s.error().pgError(), nullptr);
  EXPECT_EQ(s.error().pgError()->Code, "22023");
}

TEST_F(CollectTest, RunRecordsResultOrError) {
  auto c = collect::open(testenv::primaryTCP());
  ASSERT_TRUE(c) << c.error().text();
  pg::Conn& conn = **c;
  collect::ResultBudget budget;

  auto ok = collect::run(conn, "select 1 as one, null as nothing", budget);
  ASSERT_TRUE(ok.Result);
  EXPECT_FALSE(ok.Error);
  EXPECT_THAT(ok.Result->Cols, ElementsAreArray({"one", "nothing"}));
  // The default-constructed Value stands for SQL null, which must stay distinct from an empty
  // string.
  EXPECT_THAT(ok.Result->Rows.at(0).values(), ElementsAreArray({pg::Value("1"), pg::Value()}));

  struct Case {
    const char* sql;
    const char* code;
    const char* message;
  } failures[] = {
      {"create table collect_t (x int)", "25006", "cannot execute CREATE TABLE in a read-only transaction"},
      {"select 1/0", "22012", "division by zero"},
  };
  // Both failures run on the same connection, so the second also shows that an error does not end
  // the session.
  for (const Case& tc : failures) {
    auto q = collect::run(conn, tc.sql, budget);
    EXPECT_FALSE(q.Result) << tc.sql;
    ASSERT_TRUE(q.Error) << tc.sql;
    EXPECT_EQ(q.Error->Code, tc.code);
    EXPECT_EQ(q.Error->Message, tc.message);
  }

  // A lost connection: once the server's farewell is read, the failures carry no SQLSTATE.
  auto pid = collect::run(conn, "select pg_backend_pid() as pid", budget);
  ASSERT_TRUE(pid.Result);
  // The second argument makes the server wait up to 60000 ms for the backend to exit, so the
  // queries below cannot reach it while it is still alive.
  Admin().exec("select pg_terminate_backend(" + pid.Result->Rows.at(0).Str("pid") + ", 60000)");
  // The outcome is ignored because this query may still receive the termination message, which has
  // a SQLSTATE of its own.
  collect::run(conn, "select 1", budget);
  auto lost = collect::run(conn, "select 1", budget);
  ASSERT_TRUE(lost.Error);
  EXPECT_FALSE(lost.Result);
  EXPECT_EQ(lost.Error->Code, "");
  EXPECT_NE(lost.Error->Message, "");
  pg::Close(conn);
}

// A result over the budget of one check, or over what is left of the run's,
// is recorded as that check's error; the results kept count against the run.
TEST_F(CollectTest, ResultBudget) {
  auto c = collect::open(testenv::primaryTCP());
  ASSERT_TRUE(c) << c.error().text();
  // One value of 20000 bytes fits a limit of 30000 but not one of 10000. With 50000 of 60000
  // already used it passes the per-check limit and still fails, as the run would reach 70000.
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
  // The reference is not const because run adds the size of a kept result to the budget's used
  // count.
  for (Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    size_t before = tc.budget.used;
    auto q = collect::run(**c, wide, tc.budget);
    if (tc.error.empty()) {
      ASSERT_TRUE(q.Result) << q.Error->Message;
      EXPECT_EQ(tc.budget.used, before + pg::resultBytes(*q.Result));
      // Strictly more than 20000, since the count includes storage beyond the text itself.
      EXPECT_GT(tc.budget.used, before + 20000);
    } else {
      ASSERT_TRUE(q.Error);
      EXPECT_EQ(q.Error->Code, "");
      EXPECT_EQ(q.Error->Message, tc.error);
      // A refused result costs the run nothing, so a later small one can still fit.
      EXPECT_EQ(tc.budget.used, before);
    }
    // With 50000 used, the small result fits in the remaining 10000. It also shows that the rest
    // of the refused answer does not spill into the next query.
    auto next = collect::run(**c, "select 1", tc.budget);  // the connection goes on
    EXPECT_TRUE(next.Result);
  }
  pg::Close(**c);
}

TEST_F(CollectTest, IdentityAndHost) {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is kept out of the call and stays zero, because a truncated name need not be
  // terminated.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  struct Case {
    pg::ConnConfig cfg;
    std::string host;
  } cases[] = {{testenv::primarySocket(), name}, {testenv::primaryTCP(), "127.0.0.1"}};
  // Over a Unix socket the snapshot is expected to carry this machine's own name; over TCP it
  // carries the configured host.
  for (const Case& tc : cases) {
    collect::CollectOptions o = options(tc.cfg, ",");
    o.Client = "ACME";
    o.Email = "ops@example.com";
    o.RAMBytes = 1 << 30;
    auto s = collect::Collect(o);
    ASSERT_TRUE(s) << s.error().text();
    const snapshot::Snapshot& snap = **s;
    EXPECT_EQ(snap.Host, tc.host);
    EXPECT_THAT(snap.CollectedAt, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
    EXPECT_EQ(snap.Client, "ACME");
    EXPECT_EQ(snap.Email, "ops@example.com");
    EXPECT_EQ(snap.Options.RAMBytes, 1 << 30);

    const snapshot::Meta& m = snap.Meta;
    EXPECT_THAT(m.ServerVersion, StartsWith("15."));
    // The numeric form is the major version times 10000 plus the minor, so 15.4 would be 150004.
    EXPECT_EQ(m.VersionNum, std::stoll(testenv::fact("PGTEST_VERSION")));
    EXPECT_FALSE(m.InRecovery);
    EXPECT_TRUE(m.Superuser);
    EXPECT_TRUE(m.StatsPriv);
    EXPECT_EQ(m.ConnectedAs, "postgres");
    EXPECT_FALSE(m.TLS);

    // The cluster pass ran; a check that does not apply (a primary is not a standby) left no member.
    ASSERT_TRUE(snap.Cluster.contains("settings"));
    EXPECT_TRUE(snap.Cluster.at("settings").Result);
    EXPECT_FALSE(snap.Cluster.contains("repl_standby"));
    // The "," selection matches no database, so the list stays null and is not an empty one.
    EXPECT_FALSE(snap.Databases);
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
  // Just "" and the exact text "all" select everything. "ALL" and " all" are taken as names and
  // match no database. Names are compared case-sensitively after trimming, which covers Unicode
  // spaces such as U+00A0 and U+3000. Unknown names are dropped without an error, and the order of
  // the text does not matter.
  for (const Case& tc : cases) {
    auto s = collect::Collect(options(testenv::primaryTCP(), tc.databases));
    ASSERT_TRUE(s) << s.error().text();
    std::vector<std::string> got;
    for (const std::string& name : visited(**s)) {
      // Other tests may add databases to the shared server.
      if (std::ranges::find(ours, name) != ours.end()) got.push_back(name);
    }
    EXPECT_EQ(got, tc.want) << '"' << tc.databases << '"';
    // Checked on the optional because the helper above returns an empty list for null as well.
    EXPECT_EQ((*s)->Databases.has_value(), !tc.want.empty()) << '"' << tc.databases << '"';
    for (const snapshot::Database& db : databases(**s)) {
      EXPECT_EQ(db.Error, "") << db.Name;
      ASSERT_TRUE(db.Results) << db.Name;
      // Each per-database check must leave an entry, whether it gave a result or an error.
      EXPECT_EQ(db.Results->size(), collect::databaseChecks().size()) << db.Name;
    }
  }
}

TEST_F(CollectTest, FirstDatabaseReusesFirstConnectionAndRefusedDatabaseIsRecorded) {
  // collect_a admits one connection of the role: a second one would fail.
  pg::ConnConfig cfg = asUser(testenv::primaryTCP());
  // The first connection goes to collect_a and takes the role's one slot there, so the database
  // pass has to use that same connection.
  cfg.Database = "collect_a";
  auto s = collect::Collect(options(cfg, "collect_locked,collect_a"));
  ASSERT_TRUE(s) << s.error().text();
  // The request lists collect_locked first; the visit still follows the server's order.
  EXPECT_THAT(visited(**s), ElementsAreArray({"collect_a", "collect_locked"}));
  EXPECT_FALSE((*s)->Meta.Superuser);
  EXPECT_FALSE((*s)->Meta.StatsPriv);
  EXPECT_EQ((*s)->Meta.ConnectedAs, "collect_user");

  const snapshot::Database* first = findDatabase(**s, "collect_a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Error, "");
  ASSERT_TRUE(first->Results);
  EXPECT_EQ(first->Results->size(), collect::databaseChecks().size());

  const snapshot::Database* locked = findDatabase(**s, "collect_locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_THAT(locked->Error, HasSubstr("permission denied for database"));
  // The stored error omits the "connect to ..." prefix that a failed first connection carries, as
  // the entry already names the database.
  EXPECT_THAT(locked->Error, ::testing::Not(StartsWith("connect to")));
  // A refused database keeps its entry with the error set and the results null, and the run still
  // succeeds.
  EXPECT_FALSE(locked->Results);
}

TEST_F(CollectTest, TopQueriesFromFirstDatabaseWithTheExtension) {
  struct Case {
    std::string name;
    pg::ConnConfig cfg;
    std::string databases;
    bool present;
    std::string code;  // empty: a result is expected
  } cases[] = {
      {"none has it", testenv::primaryTCP(), "collect_a", false, ""},
      // The text names "public".pg_stat_statements, which only collect_c has.
      {"second has it", testenv::primaryTCP(), "collect_a,collect_c", true, ""},
      // collect_b's schema is closed to the role; collect_c is not tried again.
      {"first fails", asUser(testenv::primaryTCP()), "collect_b,collect_c", true, "42501"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    auto s = collect::Collect(options(tc.cfg, tc.databases));
    ASSERT_TRUE(s) << s.error().text();
    // The query runs in one of the selected databases, yet its outcome is stored among the cluster
    // results.
    const snapshot::Results& cluster = (*s)->Cluster;
    // With no extension in any selected database the member is absent altogether; it is not
    // recorded as an error.
    ASSERT_EQ(cluster.contains("top_queries"), tc.present);
    if (!tc.present) continue;
    const snapshot::QResult& top = cluster.at("top_queries");
    if (tc.code.empty()) {
      ASSERT_TRUE(top.Result) << top.Error->Message;
      EXPECT_THAT(top.Result->Cols, ::testing::Contains("total_ms"));
    } else {
      ASSERT_TRUE(top.Error);
      // 42501 is the SQLSTATE for insufficient privilege. Finding it here, although collect_c was
      // also selected, shows that the first database with the extension settles the outcome.
      EXPECT_EQ(top.Error->Code, tc.code);
      EXPECT_EQ(top.Error->Message, "permission denied for schema pgss");
    }
  }
}

// A server too old to support, and a peer whose identity query yields no row.
TEST(CollectPeer, UnusableIdentityEndsTheRunAndClosesTheConnection) {
  struct Case {
    std::vector<std::optional<std::string>> row;  // empty: no row
    std::string error;
  } cases[] = {
      {{"90624", "f", "t", "t", "postgres"}, "PostgreSQL 9.6.24 is older than 10 and not supported"},
      {{}, "identity query returned no row"},
  };
  // The version number 90624 splits into 9, 06 and 24, which gives the 9.6.24 in the expected
  // message.
  for (const Case& tc : cases) {
    peers::RunPeer peer({.serverVersion = "9.6.24", .identity = tc.row});
    auto s = collect::Collect(options(peer.config(), ","));
    // Waits for the peer to finish before anything is checked, so that terminated() below reads a
    // settled state.
    peer.wait();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), tc.error);
    EXPECT_TRUE(peer.terminated()) << "the first connection was not closed";
  }
}

// A check whose answer would exhaust the machine's memory is recorded as an
// error; the other checks and the run go on.
TEST(CollectPeer, OversizedCheckIsRecordedAndTheRunGoesOn) {
  // A null takes four bytes on the wire, so a row is about 262 kB and all 30 come to under 8 MB.
  // The 64 MiB limit is passed because the budget counts memory used, not bytes received.
  const std::vector<std::optional<std::string>> nulls(65535);
  std::string wide = peers::rowDescription({"name"});
  for (int i = 0; i < 30; ++i) wide += peers::dataRow(nulls);  // 78 MB in memory if kept
  // The scripted reply is meant for the settings query, identified by the start of its text.
  peers::RunPeer peer({.replies = {{"select name, setting", wide}}});
  auto s = collect::Collect(options(peer.config(), ","));
  peer.wait();
  ASSERT_TRUE(s) << s.error().text();
  const snapshot::Results& cluster = (*s)->Cluster;
  ASSERT_TRUE(cluster.at("settings").Error);
  EXPECT_EQ(cluster.at("settings").Error->Message, "result set too large: more than 64 MiB for one check");
  // Results for other checks show that the connection stays usable after the oversized answer.
  EXPECT_TRUE(cluster.at("archiver").Result);
  EXPECT_TRUE(cluster.at("superusers").Result);
}

}  // namespace
