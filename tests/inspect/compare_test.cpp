// SPDX-License-Identifier: Apache-2.0
// Comparisons of hand-made pairs of snapshots: rates over the interval,
// counters that went back, projections with known dates, the same server
// and the order of the two, and what changed in the findings.
#include "inspect/compare/compare.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/inspect/compare_fixture.hpp"
#include "inspect/html/compare_html.hpp"
#include "inspect/terminal/compare_terminal.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "support/inspect/schema_check.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "inspect/machine/compare_json.hpp"

#include <nlohmann/json.hpp>

namespace {

using inspecttest::ok;
using inspecttest::ratesOf;
using testsupport::Rows;

// What a snapshot of the test's server holds, as numbers.
struct State {
  std::string at = "2025-03-14T00:00:00Z";
  std::string host = "db1.example.com";
  std::string port = "5432";
  std::optional<std::string> dataDirectory;  // hidden from the role
  std::string started = "2025-03-01 00:00:00";
  std::string statsReset = "2025-03-01";
  int64_t commits = 1'000'000, rollbacks = 100, hit = 9'000, read = 1'000, deadlocks = 2, tempFiles = 10, tempBytes = 0;
  int64_t timed = 100, requested = 10, archived = 500, failed = 3;
  std::string checkpointsSince = "2025-03-01 00:00:00+00";
  int64_t xidAge = 100'000'000;
  int64_t orders = 1'000'000;  // a bigint sequence feeding an integer column
  int64_t tickets = 20'000;    // a smallint sequence
  std::string shopSize = "100 MB", ordersSize = "80 MB";
  std::string workMem = "4096";
  Rows statements = {{"50", "1.0", "100", "0.5", "100", "shop", "select 1"}, {"9000", "90.0", "500", "18", "500", "shop", "select 3"}};
  std::vector<std::string> databases = {"shop", "postgres", "legacy"};
};

snapshot::Snapshot snapshotOf(const State& s) {
  snapshot::Snapshot snap = inspecttest::primary();
  snap.collectedAt = s.at;
  snap.host = s.host;
  auto str = [](int64_t v) { return std::to_string(v); };
  Rows settings = {{"autovacuum_freeze_max_age", "200000000", "", "default", "200000000"},
                   {"port", s.port, "", "command line", "5432"},
                   {"work_mem", s.workMem, "kB", "configuration file", "4096"}};
  if (s.dataDirectory) settings.push_back({"data_directory", *s.dataDirectory, "", "override", ""});
  snap.cluster["settings"] = ok({"name", "setting", "unit", "source", "boot_val"}, std::move(settings));
  snap.cluster["serverinfo"] = ok({"full", "started", "up", "total", "me"}, {{"PostgreSQL 16.4", s.started, "1", "1 GB", "postgres"}});
  snap.cluster["checkpoints"] = ok({"timed", "requested", "since"}, {{str(s.timed), str(s.requested), s.checkpointsSince}});
  snap.cluster["archiver"] = ok({"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
                                 "last_failed_time", "failing"},
                                {{str(s.archived), str(s.failed), "", "", "", "", "f"}});
  snap.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{"shop", str(s.xidAge), "1"}});
  Rows stats;
  for (const std::string& db : s.databases) {
    stats.push_back({db, str(s.hit), str(s.read), str(s.commits), str(s.rollbacks), str(s.deadlocks), str(s.tempFiles),
                     str(s.tempBytes), s.statsReset});
  }
  snap.cluster["dbstats"] = ok({"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks", "temp_files",
                                "temp_bytes", "stats_reset"},
                               stats);
  snap.cluster["top_queries"] = ok({"total_ms", "pct", "calls", "mean_ms", "rows", "db", "query"}, s.statements);
  auto& shop = *inspecttest::addDatabase(snap, "shop").results;
  shop["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{s.shopSize, "UTF8", "C", s.statsReset}});
  shop["inv_tables"] = ok({"schema", "table", "total_size", "index_size", "est_rows"}, {{"public", "orders", s.ordersSize, "1 MB", "5"}});
  shop["sequences"] = ok({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"},
                         {{"public.orders_id_seq", "orders.id", "integer", "bigint", str(s.orders), "9223372036854775807"},
                          {"public.tickets_id_seq", "tickets.id", "smallint", "smallint", str(s.tickets), "32767"}});
  return snap;
}

inspect::Summary summaryOf(const snapshot::Snapshot& s, std::string label) {
  return inspecttest::summaryOf(inspecttest::parsed(s), std::move(label));
}

// The state a day later, with a day's work done.
State aDayLater() {
  State s;
  s.at = "2025-03-15T00:00:00Z";
  s.commits += 86'400;   // 1 a second
  s.rollbacks += 864;    // 0.01 a second
  s.hit += 90'000;       // a hit ratio of 90% over the interval
  s.read += 10'000;
  s.deadlocks += 24;     // 1 an hour
  s.tempFiles += 48;     // 2 an hour
  s.tempBytes += int64_t{24} << 30;  // 1 GiB an hour
  s.timed += 24;
  s.requested += 8;
  s.archived += 288;     // 12 an hour
  s.xidAge += 10'000'000;
  s.orders += 100'000;
  s.tickets -= 1'000;    // restarted lower by hand
  s.shopSize = "124 MB";
  s.ordersSize = "104 MB";
  s.workMem = "8192";
  // select 1 ran 1,000 more times for 1 s; select 2 is new in the list;
  // select 3 counts less than before: its counters were reset.
  s.statements = {{"1050", "50.0", "1100", "0.95", "1100", "shop", "select 1"},
                  {"700", "33.0", "7", "100", "7", "shop", "select 2"},
                  {"10", "1.0", "20", "0.5", "20", "shop", "select 3"}};
  s.databases = {"shop", "postgres", "fresh"};
  return s;
}

struct Pair {
  inspect::Summary older, newer;
  inspect::Comparison c;
};

// The comparison of two states; the pair outlives the comparison's pointers.
std::unique_ptr<Pair> compared(const State& a, const State& b) {
  auto p = std::make_unique<Pair>(Pair{summaryOf(snapshotOf(a), "a.json"), summaryOf(snapshotOf(b), "b.json"), {}});
  auto c = inspect::compare(p->older, p->newer, false);
  if (!c) throw std::runtime_error(c.error().text());
  p->c = std::move(*c);
  return p;
}

TEST(Compare, RatesOverTheInterval) {
  auto p = compared(State{}, aDayLater());
  const inspect::Comparison& c = p->c;
  EXPECT_EQ(c.seconds, 86400);
  EXPECT_FALSE(c.givenNewestFirst);
  EXPECT_FALSE(c.restarted);
  const auto& shop = ratesOf(c, "shop");
  EXPECT_EQ(shop.reset, "");
  EXPECT_DOUBLE_EQ(*shop.commitsPerSecond, 1.0);
  EXPECT_DOUBLE_EQ(*shop.rollbacksPerSecond, 0.01);
  EXPECT_DOUBLE_EQ(*shop.rollbackShare, 864.0 / 87'264.0);
  EXPECT_EQ(*shop.deadlocks, 24);
  EXPECT_DOUBLE_EQ(*shop.deadlocksPerHour, 1.0);
  EXPECT_DOUBLE_EQ(*shop.tempFilesPerHour, 2.0);
  EXPECT_DOUBLE_EQ(*shop.tempBytesPerHour, double(int64_t{1} << 30));
  EXPECT_DOUBLE_EQ(*shop.hitRatio, 0.9);
  EXPECT_EQ(inspect::checkpointsText(c), "Checkpoints: 24 timed, 8 requested (25.0% requested), 1.33 an hour");
  EXPECT_EQ(inspect::archiveText(c), "WAL archived: 288 segments, 12.0 an hour; 0 failures");

  ASSERT_EQ(c.statements.size(), 2u);
  EXPECT_EQ(c.statements[0].query, "select 1");
  EXPECT_EQ(c.statements[0].calls, 1000);
  EXPECT_DOUBLE_EQ(c.statements[0].totalMs, 1000);
  EXPECT_FALSE(c.statements[0].fromZero);
  EXPECT_EQ(c.statements[1].query, "select 2");
  EXPECT_TRUE(c.statements[1].fromZero);
  EXPECT_EQ(c.statementsReset, 1u);

  ASSERT_EQ(c.databaseSizes.size(), 1u);
  EXPECT_DOUBLE_EQ(c.databaseSizes[0].perDay, 24.0 * (1 << 20));
  ASSERT_EQ(c.tableSizes.size(), 1u);
  EXPECT_EQ(c.tableSizes[0].name, "shop.public.orders");
  EXPECT_DOUBLE_EQ(c.tableSizes[0].perDay, 24.0 * (1 << 20));

  ASSERT_EQ(c.settings.size(), 1u);
  EXPECT_EQ(c.settings[0].name, "work_mem");
  EXPECT_EQ(c.settings[0].before, "4096 kB");
  EXPECT_EQ(c.settings[0].after, "8192 kB");
  EXPECT_EQ(c.settings[0].source, "configuration file");
  EXPECT_EQ(c.databasesAppeared, std::vector<std::string>{"fresh"});
  EXPECT_EQ(c.databasesGone, std::vector<std::string>{"legacy"});
}

// A counter that went back is never a negative rate: the comparison says it
// was reset, and why, and shows no rate for it.
TEST(Compare, ACounterThatWentBackIsNeverARate) {
  struct Case {
    const char* name;
    std::function<void(State&)> change;
    std::string reset;  // of database shop; "" for rates
    bool restarted;
  };
  const Case cases[] = {
      {"statistics reset that day", [](State& s) { s.statsReset = "2025-03-14"; s.commits = 5; },
       "statistics reset on 2025-03-14", false},
      // The reset's day says so even where the counters grew past the old values.
      {"reset and busy since", [](State& s) { s.statsReset = "2025-03-14"; }, "statistics reset on 2025-03-14", false},
      {"restart that lost the counters", [](State& s) { s.started = "2025-03-14 12:00:00"; s.commits = 5; },
       "counters started again: the server restarted at 2025-03-14 12:00:00", true},
      {"restart that kept them", [](State& s) { s.started = "2025-03-14 12:00:00"; }, "", true},
      {"counters went back otherwise", [](State& s) { s.deadlocks = 0; },
       "counters went back: the statistics were reset", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    State later = aDayLater();
    k.change(later);
    auto p = compared(State{}, later);
    const auto& shop = ratesOf(p->c, "shop");
    EXPECT_EQ(shop.reset, k.reset);
    EXPECT_EQ(p->c.restarted, k.restarted);
    EXPECT_EQ(shop.commitsPerSecond.has_value(), k.reset.empty());
    for (auto rate : {shop.commitsPerSecond, shop.rollbacksPerSecond, shop.deadlocksPerHour, shop.tempFilesPerHour}) {
      if (rate) {
        EXPECT_GE(*rate, 0);
      }
    }
  }
  // The server-wide counters alike.
  State later = aDayLater();
  later.checkpointsSince = "2025-03-14 08:00:00+00";
  later.archived = 7;
  auto p = compared(State{}, later);
  EXPECT_EQ(inspect::checkpointsText(p->c), "Checkpoints: no counts, statistics reset at 2025-03-14 08:00:00+00");
  EXPECT_EQ(inspect::archiveText(p->c), "WAL archiving: no counts, counters went back: the statistics were reset");
}

// Counters from 0 to the largest int64 over the longest interval a snapshot
// can state, and back down to the smallest: every sum and difference stays
// defined (the sanitizer build fails on any that is not).
TEST(Compare, ExtremeCountersOverTheLongestInterval) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  State zero;
  zero.at = "1970-01-01T00:00:00Z";
  zero.commits = zero.rollbacks = zero.hit = zero.read = zero.deadlocks = zero.tempFiles = zero.tempBytes = 0;
  zero.timed = zero.requested = zero.archived = zero.failed = zero.xidAge = zero.orders = zero.tickets = 0;
  State full = zero;
  full.at = "9999-12-31T23:59:59Z";
  full.commits = full.rollbacks = full.hit = full.read = full.deadlocks = full.tempFiles = full.tempBytes = kMax;
  full.timed = full.requested = full.archived = full.failed = full.xidAge = full.orders = full.tickets = kMax;
  full.statements = {{"1e308", "1.0", "9223372036854775807", "0.5", "1", "shop", "select 1"}};
  auto p = compared(zero, full);
  const auto& shop = ratesOf(p->c, "shop");
  EXPECT_DOUBLE_EQ(*shop.hitRatio, 0.5);
  EXPECT_DOUBLE_EQ(*shop.rollbackShare, 0.5);
  EXPECT_EQ(*shop.deadlocks, kMax);
  // Every view of it, as the operator would read it.
  EXPECT_NE(inspect::renderComparisonTerminal(p->c, false).find("Checkpoints: "), std::string::npos);
  EXPECT_NE(inspect::renderComparisonHtml(p->c, "test").find("</html>"), std::string::npos);

  State low = zero;
  low.commits = low.rollbacks = low.hit = low.read = low.timed = low.requested = low.archived = kMin;
  auto down = compared(full, low);  // given newest first: the older is full
  EXPECT_TRUE(down->c.givenNewestFirst);
  auto up = compared(low, full);    // differences past int64 are no rate
  EXPECT_FALSE(ratesOf(up->c, "shop").commitsPerSecond.has_value());
  State anHourLater = full;  // rates of 2^63 an hour
  anHourLater.at = "1970-01-01T01:00:00Z";
  auto fast = compared(zero, anHourLater);
  for (const auto* c : {&down->c, &up->c, &fast->c}) {
    EXPECT_FALSE(inspect::renderComparisonTerminal(*c, false).empty());
    EXPECT_FALSE(inspect::renderComparisonHtml(*c, "test").empty());
  }
}

// A sequence advanced by 100,000 a day and a transaction ID age by ten
// million a day: the dates they reach their marks are known.
TEST(Compare, ProjectionsAtTheObservedRate) {
  auto p = compared(State{}, aDayLater());
  const inspect::Comparison& c = p->c;
  EXPECT_TRUE(c.projects);
  EXPECT_EQ(inspect::projectionBasis(c), "Projections at the rate of the last 24 hours");
  ASSERT_EQ(c.xids.size(), 1u);
  const inspect::XidGrowth& x = c.xids[0];
  EXPECT_DOUBLE_EQ(x.age.perDay, 10'000'000);
  EXPECT_EQ(inspect::freezeText(c, x), "2025-03-24 (in 9 days)");
  EXPECT_EQ(inspect::projectionText(c, x.age.perDay, x.toStopLimit, false), "2025-10-04 (in 203.4 days)");

  ASSERT_EQ(c.sequences.size(), 2u);
  const inspect::SequenceGrowth& tickets = c.sequences[0];  // the nearer to its limit
  EXPECT_EQ(tickets.value.name, "shop.public.tickets_id_seq");
  EXPECT_DOUBLE_EQ(tickets.value.perDay, -1000);
  EXPECT_EQ(inspect::projectionText(c, tickets.value.perDay, tickets.toLimit, false), "not growing");
  const inspect::SequenceGrowth& orders = c.sequences[1];
  EXPECT_EQ(inspect::limitText(orders), "2,147,483,647 (integer column)");
  EXPECT_DOUBLE_EQ(orders.value.perDay, 100'000);
  EXPECT_EQ(inspect::projectionText(c, orders.value.perDay, orders.toLimit, false), "2083-12-19 (in 58.8 years)");

  // Under an hour apart: rates, but no projections.
  State soon = aDayLater();
  soon.at = "2025-03-14T00:00:30Z";
  auto q = compared(State{}, soon);
  EXPECT_FALSE(q->c.projects);
  EXPECT_DOUBLE_EQ(*ratesOf(q->c, "shop").commitsPerSecond, 86'400 / 30.0);
  EXPECT_EQ(inspect::projectionBasis(q->c), "No projections: the snapshots are less than an hour apart");
  EXPECT_FALSE(q->c.xids[0].toStopLimit);
  EXPECT_EQ(inspect::freezeText(q->c, q->c.xids[0]), "\u2013");
}

// The comparison as a document for scripts: valid by its schema, with the
// figures the views show, and a null where a figure is not known.
TEST(Compare, TheDocumentForScriptsHoldsEveryFigure) {
  State reset = aDayLater();
  reset.commits = 5;  // went back: the rates are none, and reset says why
  for (const State& b : {aDayLater(), reset}) {
    auto p = compared(State{}, b);
    const std::string json = inspect::renderCompareJson(p->c, "brivane-ostrel-inspect 1.0.0");
    EXPECT_EQ(inspecttest::schemaErrors(json, std::string(OSTREL_SOURCE_DIR) + "/docs/compare-1.schema.json"), "") << json;
    auto doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc["format_version"], 1);
    EXPECT_EQ(doc["seconds"], 86400);
    EXPECT_EQ(doc["older"]["file"], "a.json");
    for (const auto& r : doc["rates"]) {
      if (r["database"] != "shop") continue;
      if (b.commits == reset.commits) {
        EXPECT_TRUE(r["commits_per_second"].is_null()) << r;
        EXPECT_FALSE(r["reset"].is_null()) << r;
      } else {
        EXPECT_DOUBLE_EQ(r["commits_per_second"].get<double>(), 1.0);
        EXPECT_DOUBLE_EQ(r["hit_ratio"].get<double>(), 0.9);
        EXPECT_TRUE(r["reset"].is_null());
      }
    }
  }
}

TEST(Compare, OneServerInEitherOrder) {
  struct Case {
    const char* name;
    std::function<void(State&)> change;
    std::string error;  // "" for a comparison
  };
  const Case cases[] = {
      {"same server", [](State&) {}, ""},
      {"another host", [](State& s) { s.host = "db2.example.com"; },
       "a.json and b.json are snapshots of different servers: a.json of db1.example.com (port 5432), b.json of "
       "db2.example.com (port 5432) "
       "(-force compares them anyway)"},
      {"another port", [](State& s) { s.port = "5433"; },
       "a.json and b.json are snapshots of different servers: a.json of db1.example.com (port 5432), b.json of "
       "db1.example.com (port 5433) "
       "(-force compares them anyway)"},
      {"same time", [](State& s) { s.at = State{}.at; },
       "a.json and b.json were taken at the same time (2025-03-14T00:00:00Z): nothing to compare"},
      {"no time", [](State& s) { s.at = "yesterday"; }, "b.json: the time the snapshot was taken cannot be read: \"yesterday\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    State later = aDayLater();
    k.change(later);
    inspect::Summary a = summaryOf(snapshotOf(State{}), "a.json"), b = summaryOf(snapshotOf(later), "b.json");
    auto c = inspect::compare(a, b, false);
    EXPECT_EQ(c ? "" : c.error().text(), k.error);
  }
  // Where one snapshot lacks the settings, the host alone decides.
  snapshot::Snapshot bare = snapshotOf(aDayLater());
  bare.cluster.erase("settings");
  inspect::Summary a = summaryOf(snapshotOf(State{}), "a.json"), b = summaryOf(bare, "b.json");
  EXPECT_TRUE(inspect::compare(a, b, false));

  // Forced, and given newest first: compared oldest first, and it says so.
  State elsewhere = aDayLater();
  elsewhere.host = "db2.example.com";
  inspect::Summary newer = summaryOf(snapshotOf(elsewhere), "new.json"), older = summaryOf(snapshotOf(State{}), "old.json");
  auto c = inspect::compare(newer, older, true);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_FALSE(c->sameServer);
  EXPECT_TRUE(c->givenNewestFirst);
  EXPECT_EQ(c->older->label, "old.json");
  EXPECT_EQ(c->seconds, 86400);
  EXPECT_DOUBLE_EQ(*ratesOf(*c, "shop").commitsPerSecond, 1.0);
}

// One running server (port, data directory and start agree) reached by a
// host of the collector's machine and by another host is one server; the
// refusal names each file's server.
TEST(Compare, OneServerWhicheverHostReachedIt) {
  const std::optional<std::string> dir = "/srv/pg", none;
  const std::string up = "2025-03-01 00:00:00";
  struct Side {
    std::string host;
    std::optional<std::string> dataDirectory;
    std::string port = "5432";
    std::string started = "2025-03-01 00:00:00";
  };
  struct Case {
    const char* name;
    Side a, b;
    std::string error;  // after "a.json and b.json are snapshots of different servers: "; "" for a comparison
  } cases[] = {
      {"a socket directory and 127.0.0.1", {"/var/run/postgresql", dir}, {"127.0.0.1", dir}, ""},
      {"the default socket and localhost", {"", dir}, {"localhost", dir}, ""},
      {"::1 and localhost", {"::1", dir}, {"localhost", dir}, ""},
      {"the machine's own name, as a socket records it, and 127.0.0.1", {"db1", dir}, {"127.0.0.1", dir}, ""},
      {"restarted between them", {"db1", dir}, {"127.0.0.1", dir, "5432", "2025-03-14 00:00:00"},
       "a.json of db1 (port 5432, data_directory /srv/pg), b.json of 127.0.0.1 (port 5432, data_directory /srv/pg)"},
      {"two remote names", {"db1", dir}, {"db1.example.com", dir},
       "a.json of db1 (port 5432, data_directory /srv/pg), b.json of db1.example.com (port 5432, data_directory /srv/pg)"},
      {"another data directory", {"localhost", dir}, {"127.0.0.1", "/srv/other"},
       "a.json of localhost (port 5432, data_directory /srv/pg), b.json of 127.0.0.1 (port 5432, data_directory /srv/other)"},
      {"another port", {"localhost", dir}, {"127.0.0.1", dir, "5433"},
       "a.json of localhost (port 5432, data_directory /srv/pg), b.json of 127.0.0.1 (port 5433, data_directory /srv/pg)"},
      {"no data directory", {"localhost", none}, {"127.0.0.1", none},
       "a.json of localhost (port 5432), b.json of 127.0.0.1 (port 5432)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    State a, b = aDayLater();
    for (auto [state, side] : {std::pair{&a, &k.a}, std::pair{&b, &k.b}}) {
      state->host = side->host;
      state->dataDirectory = side->dataDirectory;
      state->port = side->port;
      state->started = side->started;
    }
    inspect::Summary older = summaryOf(snapshotOf(a), "a.json"), newer = summaryOf(snapshotOf(b), "b.json");
    auto c = inspect::compare(older, newer, false);
    EXPECT_EQ(c ? "" : c.error().text(),
              k.error.empty() ? "" : "a.json and b.json are snapshots of different servers: " + k.error + " (-force compares them anyway)");
    EXPECT_EQ(inspect::compare(newer, older, false).has_value(), k.error.empty()) << "given newest first";
  }
}

// Rows of findings matched by check and object: new, gone, a grade up, and
// the same grade with other numbers; a check collected in one snapshot only
// is no source of new or gone findings.
TEST(Compare, FindingsThatCameWentOrChanged) {
  auto withFindings = [](const std::string& at, Rows sequences, Rows noPk, Rows autovacOff, bool hba) {
    snapshot::Snapshot s = inspecttest::primary();
    s.collectedAt = at;
    if (hba) {
      s.cluster["hba"] = ok({"line_number", "type", "database", "users", "address", "netmask", "auth_method", "error"},
                            {{"7", "host", "all", "all", "0.0.0.0", "0.0.0.0", "trust", ""}});
    }
    auto& shop = *inspecttest::addDatabase(s, "shop").results;
    shop["sequences"] = ok({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"}, sequences);
    shop["no_pk"] = ok({"schema", "table", "est_rows", "size"}, noPk);
    shop["autovac_off"] = ok({"schema", "table", "options", "size"}, autovacOff);
    return summaryOf(s, at);
  };
  auto sequence = [](const char* name, const char* last) {
    return std::vector<pg::Value>{name, "t.id", "integer", "integer", last, "2147483647"};
  };
  inspect::Summary before = withFindings(
      "2025-03-14T00:00:00Z", {sequence("public.a_seq", "1181116006"), sequence("public.b_seq", "751619276")}, {},
      {{"public", "cache", "autovacuum_enabled=false", "8 MB"}}, true);
  inspect::Summary after = withFindings(
      "2025-03-21T00:00:00Z", {sequence("public.a_seq", "1825361100"), sequence("public.b_seq", "858993459")},
      {{"public", "events", "5000", "200 MB"}}, {}, false);
  auto c = inspect::compare(before, after, false);
  ASSERT_TRUE(c) << c.error().text();
  std::vector<std::string> lines;
  for (const inspect::FindingChange& f : c->findings) {
    lines.push_back(std::string(inspect::changeName(f.change)) + " " + std::string(checks::name(f.check)) + " " + f.object +
                    ": " + inspect::gradeText(f.before) + " " + f.noteBefore + " -> " + inspect::gradeText(f.after) + " " +
                    f.noteAfter);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "new no_pk shop.public.events: \u2013  -> suggestion ",
                       "grade up sequences shop.public.a_seq: warning 55.0% of the integer column's range -> critical 85.0% "
                       "of the integer column's range",
                       "changed sequences shop.public.b_seq: suggestion 35.0% of the integer column's range -> suggestion "
                       "40.0% of the integer column's range",
                       "gone autovac_off shop.public.cache: warning  -> \u2013 ",
                   }));
  EXPECT_EQ(c->uncomparedChecks, std::vector<std::string>{"hba"});
  EXPECT_EQ(inspect::changesLine(*c), "Changes in the findings: 1 new, 1 grade up, 1 changed, 0 grade down, 1 gone");
}

}  // namespace
