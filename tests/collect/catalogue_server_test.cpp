// SPDX-License-Identifier: Apache-2.0
// The check catalogue against the test servers: every text the builders yield
// runs on the primary and on its standby, as a superuser and as a member of
// pg_monitor, and each fault seeded by tests/env/hooks shows up in its check.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "checks/catalogue.hpp"
#include "collect/queries.hpp"
#include "pg/conn.hpp"
#include "support/testenv.hpp"

namespace {

using Outcomes = std::map<std::string, base::Expected<pg::Result>>;

struct Session {
  const char* server;  // fact holding the port
  const char* user;    // fact holding the role name
  bool standby;
  bool superuser;
};

const Session kPrimaryAdmin{"PGTEST_PORT", "PGTEST_ADMIN_USER", false, true};
const Session kPrimaryMonitor{"PGTEST_PORT", "PGTEST_MONITOR_USER", false, false};
const Session kStandbyAdmin{"PGTEST_STANDBY_PORT", "PGTEST_ADMIN_USER", true, true};
const Session kStandbyMonitor{"PGTEST_STANDBY_PORT", "PGTEST_MONITOR_USER", true, false};

std::optional<pg::Conn> connect(const Session& s, const std::string& db) {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.port = testenv::fact(s.server);
  cfg.user = testenv::fact(s.user);
  cfg.database = db;
  auto c = pg::Conn::connect(cfg);
  if (!c) {
    ADD_FAILURE() << "connect to " << db << " as " << cfg.user << ": " << c.error().text();
    return std::nullopt;
  }
  return std::move(*c);
}

// The identity the collector would read on this connection, checked against
// what the session is meant to be.
snapshot::Meta meta(pg::Conn& c, const Session& s) {
  snapshot::Meta m;
  auto id = c.query("select current_setting('server_version_num')::int as v, pg_is_in_recovery() as rec, "
                         "(select rolsuper from pg_roles where rolname = current_user) as su");
  if (!id || id->rows.size() != 1) {
    ADD_FAILURE() << "identity query failed";
    return m;
  }
  const pg::Row& row = id->rows[0];
  m.versionNum = row.integer("v");
  m.inRecovery = row.boolean("rec");
  m.superuser = row.boolean("su");
  EXPECT_EQ(m.versionNum, std::stoll(testenv::fact("PGTEST_VERSION")));
  EXPECT_EQ(m.inRecovery, s.standby);
  EXPECT_EQ(m.superuser, s.superuser);
  return m;
}

Outcomes runAll(pg::Conn& c, const std::vector<collect::Check>& table, const snapshot::Meta& m, bool noQueryText) {
  Outcomes out;
  for (const auto& check : table) {
    std::string sql = check.build(m, noQueryText);
    if (!sql.empty()) out.emplace(check.name, c.query(sql));
  }
  return out;
}

std::set<std::string> keys(const Outcomes& o) {
  std::set<std::string> k;
  for (const auto& [name, r] : o) k.insert(name);
  return k;
}

std::vector<std::string> catalogueColumns(const std::string& check) {
  auto id = checks::find(check);
  if (!id) return {};
  const auto& cols = checks::identity(*id).columns;
  return {cols.begin(), cols.end()};
}

// Every check ran, and its result has the columns the catalogue names, in order.
void expectNoErrors(const Outcomes& o) {
  for (const auto& [name, r] : o) {
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().text();
    EXPECT_EQ(r->cols, catalogueColumns(name)) << name;
  }
}

std::set<std::string> clusterNamesBut(std::set<std::string> left_out) {
  std::set<std::string> k;
  for (const auto& c : collect::clusterChecks())
    if (!left_out.contains(c.name)) k.insert(c.name);
  return k;
}

bool hasRow(const base::Expected<pg::Result>& r, const std::string& col, const std::string& value) {
  if (!r) return false;
  for (const auto& row : r->rows)
    if (row.str(col) == value) return true;
  return false;
}

// The top-statements text over the schema that pgss_schema found.
void expectTopQueries(pg::Conn& c, const Outcomes& local, const snapshot::Meta& m, bool noQueryText) {
  const std::string schema = testenv::fact("PGTEST_PGSS_SCHEMA");
  ASSERT_TRUE(hasRow(local.at("pgss_schema"), "nspname", schema));
  auto top = c.query(collect::topQueriesSql(m, noQueryText, schema));
  ASSERT_TRUE(top.has_value()) << top.error().text();
  ASSERT_FALSE(top->rows.empty());
  EXPECT_EQ(top->cols, catalogueColumns("top_queries"));
  for (const auto& row : top->rows) {
    if (noQueryText) EXPECT_EQ(row.str("query"), "(hidden)");
    else EXPECT_NE(row.str("query"), "(hidden)");
  }
}

TEST(Catalogue, EveryApplicableCheckRunsOnBothServersForBothRoles) {
  struct Case {
    std::string name;
    Session session;
    std::set<std::string> clusterKeys;
  };
  const std::vector<Case> cases = {
      {"primary as superuser", kPrimaryAdmin, clusterNamesBut({"repl_standby"})},
      {"primary as monitor", kPrimaryMonitor, clusterNamesBut({"repl_standby", "hba", "md5_roles"})},
      {"standby as superuser", kStandbyAdmin, clusterNamesBut({"repl_primary"})},
      {"standby as monitor", kStandbyMonitor, clusterNamesBut({"repl_primary", "hba", "md5_roles"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& db : {testenv::fact("PGTEST_CLEAN_DB"), testenv::fact("PGTEST_FAULTS_DB"), std::string("postgres")}) {
      SCOPED_TRACE(db);
      auto conn = connect(c.session, db);
      ASSERT_TRUE(conn);
      const snapshot::Meta m = meta(*conn, c.session);
      for (bool noQueryText : {false, true}) {
        SCOPED_TRACE(noQueryText ? "no query text" : "query text");
        if (db == "postgres") {
          Outcomes cluster = runAll(*conn, collect::clusterChecks(), m, noQueryText);
          EXPECT_EQ(keys(cluster), c.clusterKeys);
          expectNoErrors(cluster);
        }
        Outcomes local = runAll(*conn, collect::databaseChecks(), m, noQueryText);
        EXPECT_EQ(local.size(), 16u);
        expectNoErrors(local);
        if (db == testenv::fact("PGTEST_FAULTS_DB")) expectTopQueries(*conn, local, m, noQueryText);
      }
    }
  }
}

TEST(Catalogue, SeededFaultsShowUpInTheirChecks) {
  const std::string clean = testenv::fact("PGTEST_CLEAN_DB"), faults = testenv::fact("PGTEST_FAULTS_DB");
  struct Expect {
    std::string db, check, col, value;
  };
  const std::vector<Expect> expected = {
      {faults, "pgss_schema", "nspname", testenv::fact("PGTEST_PGSS_SCHEMA")},
      {faults, "public_schema", "open", "t"},
      {clean, "public_schema", "open", "f"},
      {faults, "invalid_indexes", "index", "invalid_label"},
      {faults, "duplicate_indexes", "indexes", "dup_a, dup_b"},
      {faults, "unused_indexes", "index", "unused_note"},
      {faults, "fk_no_index", "constraint", "orders_customer_id_fkey"},
      {faults, "no_pk", "table", "no_pk_events"},
      {faults, "sequences", "used_by", "seq_tickets.id"},
      {faults, "dead_tuples", "table", "dead_churn"},
      {faults, "never_analyzed", "table", "never_analyzed_archive"},
      {faults, "autovac_off", "table", "dead_churn"},
      {faults, "autovac_off", "table", "never_analyzed_archive"},
      {faults, "ext_updates", "extension", "hstore"},
      {faults, "inv_ext", "ext", "hstore 1.7, pg_stat_statements 1.10"},
      {faults, "inv_tables", "table", "orders"},
      {clean, "inv_tables", "table", "items"},
      {"postgres", "md5_roles", "role", testenv::fact("PGTEST_MD5_USER")},
      {"postgres", "superusers", "role", testenv::fact("PGTEST_ADMIN_USER")},
      {"postgres", "slots", "slot_name", "ostrel_standby"},
      {"postgres", "repl_primary", "state", "streaming"},
  };
  // Checks with no row at all; every other check of the database has rows.
  const std::map<std::string, std::set<std::string>> empty = {
      {clean,
       {"pgss_schema", "invalid_indexes", "duplicate_indexes", "unused_indexes", "fk_no_index", "seq_scans", "no_pk",
        "sequences", "dead_tuples", "never_analyzed", "autovac_off", "ext_updates"}},
      {faults, {"seq_scans"}},
  };

  std::map<std::string, Outcomes> byDb;
  for (const std::string& db : {clean, faults, std::string("postgres")}) {
    auto conn = connect(kPrimaryAdmin, db);
    ASSERT_TRUE(conn);
    const snapshot::Meta m = meta(*conn, kPrimaryAdmin);
    byDb[db] = runAll(*conn, collect::databaseChecks(), m, false);
    if (db == "postgres") byDb[db].merge(runAll(*conn, collect::clusterChecks(), m, false));
  }
  for (const auto& e : expected) {
    SCOPED_TRACE(e.db + " " + e.check);
    EXPECT_TRUE(hasRow(byDb[e.db].at(e.check), e.col, e.value)) << e.col << " = " << e.value;
  }
  for (const auto& [db, none] : empty) {
    for (const auto& [name, r] : byDb[db]) {
      SCOPED_TRACE(db + " " + name);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->rows.empty(), none.contains(name));
    }
  }

  // The standby reads its own replay position.
  auto standby = connect(kStandbyAdmin, "postgres");
  ASSERT_TRUE(standby);
  Outcomes cluster = runAll(*standby, collect::clusterChecks(), meta(*standby, kStandbyAdmin), false);
  ASSERT_TRUE(cluster.at("repl_standby").has_value());
  EXPECT_EQ(cluster.at("repl_standby")->rows.size(), 1u);
}

}  // namespace
