// SPDX-License-Identifier: Apache-2.0
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "pg/conn.hpp"
#include "support/result_rows.hpp"
#include "support/testenv.hpp"

using testing::MatchesRegex;
using testsupport::valuesOf;

namespace {

struct Server : testing::TestWithParam<bool> {  // true: Unix-domain socket
  pg::ConnConfig config() const {
    if (!GetParam()) return testenv::primaryTcp();
    pg::ConnConfig c = testenv::primarySocket();
    c.sslMode = pg::SslMode::parse("verify-full");  // a Unix-domain socket never negotiates TLS
    return c;
  }
  std::optional<pg::Conn> connect(pg::ConnConfig c) {
    auto conn = pg::Conn::connect(c);
    EXPECT_TRUE(conn) << conn.error().text();
    if (!conn) return std::nullopt;
    return std::move(*conn);
  }
};

}  // namespace

TEST_P(Server, ResultSets) {
  auto c = connect(config());
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->usesTls());
  struct Case {
    std::string sql;
    std::vector<std::string> cols;
    std::vector<std::vector<pg::Value>> rows;
  } cases[] = {
      {"select 1 as a, 'x'::text as b, null::int as c, true as t", {"a", "b", "c", "t"}, {{"1", "x", std::nullopt, "t"}}},
      {"select n from generate_series(1, 3) n where n > 1", {"n"}, {{"2"}, {"3"}}},
      {"select 1 as a where false", {"a"}, {}},
      {"SET search_path = pg_catalog", {}, {}},
      {"select 1 as a; select 2 as b, 3 as c", {"b", "c"}, {{"2", "3"}}},
      {"select 1 as x, 2 as x", {"x", "x"}, {{"1", "2"}}},
  };
  for (const auto& k : cases) {
    auto r = c->query(k.sql);
    ASSERT_TRUE(r) << k.sql << ": " << r.error().text();
    EXPECT_EQ(r->cols, k.cols) << k.sql;
    EXPECT_EQ(valuesOf(*r), k.rows) << k.sql;
    EXPECT_EQ(r->index == nullptr, k.cols.empty()) << k.sql;
  }

  auto r = c->query("select 1 as x, 2 as x, null as n, 't' as b, 12.9 as f");
  ASSERT_TRUE(r) << r.error().text();
  const pg::Row& row = r->rows.at(0);
  EXPECT_EQ(row.integer("x"), 2);  // the right-most of equal names
  EXPECT_EQ(row.str("n"), "");
  EXPECT_EQ(row.integer("n"), 0);
  EXPECT_FALSE(row.boolean("n"));
  EXPECT_TRUE(row.boolean("b"));
  EXPECT_EQ(row.integer("f"), 12);
}

TEST_P(Server, ValuesLargerThanTheReadBuffer) {
  auto c = connect(config());
  ASSERT_TRUE(c);
  auto r = c->query("select repeat(chr(64 + n), 100000) as big from generate_series(1, 3) n");
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->rows.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(r->rows[i].str("big"), std::string(100000, static_cast<char>('A' + i)));
}

TEST_P(Server, StartupParameters) {
  auto c = connect(config());
  ASSERT_TRUE(c);
  auto r = c->query(
                     "select current_setting('server_version') as v, current_setting('application_name') as app, "
                     "current_setting('client_encoding') as enc, current_setting('DateStyle') as ds, "
                     "current_user as u, current_database() as db");
  ASSERT_TRUE(r) << r.error().text();
  const pg::Row& row = r->rows.at(0);
  EXPECT_EQ(c->params().at("server_version"), row.str("v"));
  EXPECT_EQ(row.str("app"), "brivane-ostrel");
  EXPECT_EQ(row.str("enc"), "UTF8");
  EXPECT_THAT(row.str("ds"), testing::StartsWith("ISO"));
  EXPECT_EQ(row.str("u"), config().user);
  EXPECT_EQ(row.str("db"), "postgres");

  pg::ConnConfig named = config();
  named.appName = "probe";
  auto c2 = connect(named);
  ASSERT_TRUE(c2);
  auto app = c2->query("show application_name");
  ASSERT_TRUE(app) << app.error().text();
  EXPECT_EQ(app->rows.at(0).str("application_name"), "probe");
}

TEST_P(Server, ServerErrorsKeepTheConnectionUsable) {
  auto c = connect(config());
  ASSERT_TRUE(c);
  auto r = c->query("select 1/0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "ERROR: division by zero (SQLSTATE 22012)");
  ASSERT_NE(pg::findPgError(r.error()), nullptr);
  EXPECT_EQ(pg::findPgError(r.error())->code, "22012");

  auto e = c->exec("select * from no_such_table");
  ASSERT_FALSE(e);
  ASSERT_NE(pg::findPgError(e.error()), nullptr);
  EXPECT_EQ(pg::findPgError(e.error())->code, "42P01");

  EXPECT_TRUE(c->exec("select 1"));

  pg::ConnConfig missing = config();
  missing.database = "no_such_database";
  auto bad = pg::Conn::connect(missing);
  ASSERT_FALSE(bad);
  ASSERT_NE(pg::findPgError(bad.error()), nullptr);
  EXPECT_EQ(pg::findPgError(bad.error())->code, "3D000");
  EXPECT_EQ(pg::findPgError(bad.error())->severity, "FATAL");
}

// A fault in the middle of a batch has the outcome it has alone, and the
// answers around it are untouched.
TEST_P(Server, BatchFaultsStayTheirOwn) {
  auto c = connect(config());
  ASSERT_TRUE(c);
  const std::vector<std::string> sqls = {
      "select 'a' as a",
      "select 1/0",
      "select repeat('x', 100000) as big",
      "set statement_timeout = 100; select pg_sleep(5)",
      "select current_setting('statement_timeout') as e",
  };
  std::vector<std::string> got;
  c->queryBatch(sqls, [] { return size_t{50000}; }, [&](base::Expected<pg::Result> r) {
    got.push_back(r ? r->rows.at(0).values().at(0).value_or("NULL") : r.error().text());
  });
  EXPECT_EQ(got, (std::vector<std::string>{"a", "ERROR: division by zero (SQLSTATE 22012)", "result set too large",
                                           "ERROR: canceling statement due to statement timeout (SQLSTATE 57014)",
                                           "0"}));
  c->close();
}

TEST_P(Server, PassedQueryDeadlineBreaksTheConnection) {
  pg::ConnConfig cfg = config();
  cfg.queryTimeout = -std::chrono::seconds(20);  // the deadline lies 5 s in the past
  auto c = connect(cfg);
  ASSERT_TRUE(c);
  auto r = c->query("select 1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().isTimeout());
  EXPECT_THAT(r.error().text(), MatchesRegex("write (tcp|unix) .*: i/o timeout"));
  auto next = c->query("select 1");
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().text(), "connection unusable after earlier failure: " + r.error().text());
  c->close();
}

INSTANTIATE_TEST_SUITE_P(Pg, Server, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Unix" : "TCP"; });
