// SPDX-License-Identifier: Apache-2.0
#include "inspect/findings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "inspect/snapshot_fixture.hpp"

namespace {

using inspecttest::failed;
using inspecttest::ok;
using inspecttest::Rows;

// "check row severity note" for every flag of every finding, in the review's order.
std::vector<std::string> flagLines(const inspect::Review& r) {
  std::vector<std::string> lines;
  for (const inspect::Finding& f : r.findings) {
    for (const inspect::Flag& flag : f.flags) {
      std::string line = std::string(f.rule->name()) + " " + std::to_string(flag.row) + " " +
                         std::string(inspect::severityName(flag.severity));
      if (!flag.note.empty()) line += " " + flag.note;
      lines.push_back(line);
    }
  }
  return lines;
}

struct RuleCase {
  std::string check;
  std::vector<std::string> cols;
  Rows rows;
  std::vector<std::string> want;  // flagLines of a snapshot holding only this check
  Rows settings = {};             // name, setting, unit
  int64_t ramBytes = 0;
};

const std::vector<std::string> kSlotCols = {"slot_name", "slot_type", "database", "active", "retained_bytes",
                                            "xmin_age", "catalog_xmin_age"};
const std::vector<std::string> kHbaCols = {"line_number", "type", "database", "users", "address", "netmask",
                                           "auth_method", "error"};
const std::vector<std::string> kSequenceCols = {"sequence", "used_by", "column_type", "seq_type", "last_value",
                                                "max_value"};
const std::vector<std::string> kConnectionCols = {"total", "active", "idle", "idle_tx", "max_conn", "reserved"};

const RuleCase kRuleCases[] = {
    {"settings", {"name", "setting", "unit"},
     {{"fsync", "off", ""}, {"full_page_writes", "on", ""}, {"autovacuum", "off", ""},
      {"synchronous_commit", "off", ""}, {"password_encryption", "scram-sha-256", ""}},
     {"settings 0 critical a crash can leave the cluster corrupt",
      "settings 2 warning dead rows and statistics are left to manual VACUUM and ANALYZE",
      "settings 3 information the last commits before a crash can be lost (no corruption)"}},
    // shared_buffers against the RAM the operator gave: only with -ram.
    {"settings", {"name", "setting", "unit"}, {{"shared_buffers", "16384", "8kB"}},
     {"settings 0 suggestion 128 MB is 0.2% of the 64 GB of RAM; 25% is the usual start"}, {}, int64_t{64} << 30},
    {"settings", {"name", "setting", "unit"}, {{"shared_buffers", "2097152", "8kB"}}, {}, {}, int64_t{64} << 30},
    {"settings", {"name", "setting", "unit"}, {{"shared_buffers", "16384", "8kB"}}, {}},
    {"archiver",
     {"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
      "last_failed_time", "failing"},
     {{"10", "3", "0001", "2025-03-14 09:00:00+00", "0002", "2025-03-14 09:05:00+00", "t"},
      {"10", "3", "0003", "2025-03-14 09:10:00+00", "0002", "2025-03-14 09:05:00+00", "f"},
      {"10", "0", "0003", "2025-03-14 09:10:00+00", std::nullopt, std::nullopt, "f"}},
     {"archiver 0 critical failing since 2025-03-14 09:05:00+00 (WAL file 0002)",
      "archiver 1 information earlier failures, none since the last success"}},
    {"slots", kSlotCols,
     {{"old", "physical", "", "f", "1610612736", "0", "0"},
      {"lagging", "logical", "shop", "t", "1024", "0", "250000000"},
      {"fine", "physical", "", "t", "0", "1000", "0"}},
     {"slots 1 critical holds back vacuum: xmin age 250,000,000", "slots 0 warning inactive, keeps 1.5 GB of WAL"}},
    // The xmin threshold follows autovacuum_freeze_max_age.
    {"slots", kSlotCols, {{"lagging", "logical", "shop", "t", "0", "0", "250000000"}}, {},
     {{"autovacuum_freeze_max_age", "500000000", ""}}},
    {"wraparound", {"datname", "xid_age", "mxid_age"},
     {{"young", "299999999", "0"}, {"behind", "300000001", "0"}, {"old", "1073741824", "5"},
      {"multi", "1000", "600000001"}},
     {"wraparound 2 critical transaction ID age 1,073,741,824, 50.0% of the way to wraparound",
      "wraparound 1 warning transaction ID age 300,000,001, 14.0% of the way to wraparound",
      "wraparound 3 warning multixact ID age 600,000,001, 27.9% of the way to wraparound"}},
    {"wraparound", {"datname", "xid_age", "mxid_age"}, {{"tuned", "1000000000", "0"}, {"both", "1100000000", "1100000000"}},
     {"wraparound 1 critical transaction ID age 1,100,000,000, 51.2% of the way to wraparound; multixact ID age "
      "1,100,000,000, 51.2% of the way to wraparound"},
     {{"autovacuum_freeze_max_age", "800000000", ""}, {"autovacuum_multixact_freeze_max_age", "800000000", ""}}},
    {"connections", kConnectionCols, {{"72", "5", "60", "7", "100", "3"}}, {}},
    {"connections", kConnectionCols, {{"73", "5", "60", "8", "100", "3"}},
     {"connections 0 warning 73 of 97 usable connections in use (75.3%)"}},
    {"connections", kConnectionCols, {{"88", "80", "8", "0", "100", "3"}},
     {"connections 0 critical 88 of 97 usable connections in use (90.7%)"}},
    {"hba", kHbaCols,
     {{"1", "local", "all", "postgres", "", "", "peer", ""},
      {"2", "local", "all", "all", "", "", "trust", ""},
      {"3", "host", "all", "all", "0.0.0.0", "0.0.0.0", "trust", ""},
      {"4", "host", "all", "all", "10.0.0.0", "255.0.0.0", "password", ""},
      {"5", "hostssl", "all", "all", "10.0.0.0", "255.0.0.0", "password", ""},
      {"6", "host", "all", "all", "10.0.0.0", "255.0.0.0", "md5", ""},
      {"7", "host", "all", "all", "10.0.0.0", "255.0.0.0", "scram-sha-256", ""},
      {"8", "host", "all", "all", "", "", "", "invalid authentication method \"ldapx\""},
      {"9", "host", "all", "all", "127.0.0.1", "255.255.255.255", "trust", ""},
      {"10", "hostnossl", "all", "all", "fd00::", "ffff:ffff:ffff:ff00::", "trust", ""},
      {"11", "host", "all", "all", "192.168.0.0", "255.0.255.0", "trust", ""},
      {"12", "host", "all", "all", "samenet", "", "trust", ""}},
     {"hba 2 critical anyone from 0.0.0.0/0 may connect without a password",
      "hba 9 critical anyone from fd00::/56 may connect without a password",
      "hba 10 critical anyone from 192.168.0.0/255.0.255.0 may connect without a password",
      "hba 11 critical anyone from samenet may connect without a password",
      "hba 1 warning every user of the server's machine may connect without a password",
      "hba 3 warning passwords travel in clear text",
      "hba 7 warning the server rejected this line: invalid authentication method \"ldapx\"",
      "hba 8 warning every user of the server's machine may connect without a password",
      "hba 4 suggestion the server receives the password in clear text", "hba 5 suggestion md5 is deprecated; use scram-sha-256"}},
    {"sequences", kSequenceCols,
     {{"public.invoices_id_seq", "invoices.id", "integer", "integer", "900000000", "2147483647"},
      {"public.small_seq", "t.n", "smallint", "bigint", "20000", "9223372036854775807"},
      {"public.free_seq", "", "", "bigint", "8000000000000000000", "9223372036854775807"}},
     {"sequences 2 critical 86.7% of the sequence's range", "sequences 1 warning 61.0% of the smallint column's range",
      "sequences 0 suggestion 41.9% of the integer column's range"}},
    {"dead_tuples", {"schema", "table", "live_rows", "dead_rows", "dead_pct", "last_vacuum", "size"},
     {{"public", "session_cache", "10000", "30000", "75.0", "never", "6640 kB"},
      {"public", "orders", "90000", "30000", "25.0", "2025-03-01 00:00:00", "12 MB"}},
     {"dead_tuples 0 warning", "dead_tuples 1 suggestion"}},
    {"checkpoints", {"timed", "requested", "since"}, {{"5", "40", "2025-03-01"}},
     {"checkpoints 0 suggestion 40 checkpoints were requested, 5 timed"}},
    {"checkpoints", {"timed", "requested", "since"}, {{"100", "20", "2025-03-01"}}, {}},
    {"dbstats",
     {"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks", "temp_files", "temp_bytes",
      "stats_reset"},
     {{"cold", "800000", "200000", "1", "0", "0", "0", "0", "never"},
      {"locked", "990000", "10000", "1", "0", "3", "0", "0", "never"},
      {"tiny", "10", "90", "1", "0", "0", "0", "0", "never"}},
     {"dbstats 0 suggestion cache hit ratio 80.0%", "dbstats 1 information 3 deadlocks since the statistics reset"}},
    {"repl_primary", {"application_name", "client", "state", "sync_state", "lag_s", "lag_bytes"},
     {{"s1", "10.0.0.2", "catchup", "async", "0", "0"},
      {"s2", "10.0.0.3", "streaming", "async", "30", "2147483648"},
      {"s3", "10.0.0.4", "streaming", "sync", "0", "1024"}},
     {"repl_primary 0 warning not streaming: catchup", "repl_primary 1 warning 2.0 GB of WAL behind"}},
    {"repl_standby", {"lag_s"}, {{"301"}}, {"repl_standby 0 warning last replayed commit 301 s ago (also grows while the primary is idle)"}},
    {"repl_standby", {"lag_s"}, {{"300"}}, {}},
    {"md5_roles", {"role", "superuser"}, {{"admin", "t"}, {"app", "f"}}, {"md5_roles 0 warning a superuser", "md5_roles 1 warning"}},
    {"superusers", {"role", "can_login", "valid_until"}, {{"postgres", "t", ""}}, {}},
    {"superusers", {"role", "can_login", "valid_until"}, {{"postgres", "t", ""}, {"admin", "t", ""}},
     {"superusers 0 information", "superusers 1 information"}},
    {"public_schema", {"open"}, {{"t"}}, {"public_schema 0 warning"}},
    {"public_schema", {"open"}, {{"f"}}, {}},
};

TEST(Findings, EachRuleJudgesItsRows) {
  for (const RuleCase& c : kRuleCases) {
    snapshot::Snapshot s = inspecttest::primary();
    s.options.ramBytes = c.ramBytes;
    if (!c.settings.empty()) s.cluster["settings"] = ok({"name", "setting", "unit"}, c.settings);
    auto id = checks::find(c.check);
    ASSERT_TRUE(id) << c.check;
    if (checks::identity(*id).scope == checks::Scope::Cluster) {
      s.cluster[c.check] = ok(c.cols, c.rows);
    } else {
      (*inspecttest::addDatabase(s, "shop").results)[c.check] = ok(c.cols, c.rows);
    }
    s.cluster["top_queries"] = ok({"query"}, {});
    inspect::Document d = inspecttest::parsed(s);
    EXPECT_EQ(flagLines(inspect::review(d)), c.want) << c.check;
  }
}

TEST(Findings, ReviewOrdersFindingsAndListsWhatWasNotCollected) {
  snapshot::Snapshot s = inspecttest::primary();
  s.meta.superuser = false;
  s.cluster["connections"] = ok(kConnectionCols, {{"95", "90", "5", "0", "100", "3"}});
  s.cluster["idle_in_tx"] = failed("42501", "permission denied");
  s.cluster["serverinfo"] = ok({"full"}, {{"PostgreSQL 16.4"}});  // inventory: never a finding
  s.cluster["some_future_check"] = ok({"x"}, {{"1"}});           // unknown: shown, never judged
  s.cluster["long_queries"] = ok({"pid", "running_for"}, {{"7", "00:06:00"}});
  auto& shop = inspecttest::addDatabase(s, "shop");
  (*shop.results)["no_pk"] = ok({"schema", "table"}, {{"public", "audit_log"}});
  (*shop.results)["autovac_off"] = ok({"schema", "table"}, {{"public", "session_cache"}});
  (*shop.results)["seq_scans"] = failed("", "read tcp 127.0.0.1:5432: i/o timeout");
  (*shop.results)["inv_tables"] = ok({"table"}, {{"orders"}});
  inspecttest::addDatabase(s, "gone").error = "FATAL: database \"gone\" does not exist";
  auto& app = inspecttest::addDatabase(s, "app");
  (*app.results)["no_pk"] = ok({"schema", "table"}, {{"public", "events"}});

  inspect::Document d = inspecttest::parsed(s);
  inspect::Review r = inspect::review(d);

  std::vector<std::string> order;
  for (const inspect::Finding& f : r.findings) {
    order.push_back(std::string(f.rule->name()) + "@" + (f.database ? f.database->name : "cluster"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"connections@cluster", "autovac_off@shop", "long_queries@cluster",
                                             "no_pk@shop", "no_pk@app"}));
  EXPECT_EQ(inspect::countsLine(r), "Findings: 1 critical, 1 warning, 3 suggestions, 0 information");

  std::vector<std::string> gaps;
  for (const inspect::Gap& g : r.gaps) {
    gaps.push_back((g.database ? g.database->name : "cluster") + "/" + g.check + " " + (g.failed ? "failed" : "not run") +
                   " [" + g.code + "] " + g.message);
  }
  EXPECT_EQ(gaps, (std::vector<std::string>{
                      "cluster/idle_in_tx failed [42501] permission denied",
                      "shop/seq_scans failed [] read tcp 127.0.0.1:5432: i/o timeout",
                      "gone/ failed [] FATAL: database \"gone\" does not exist",
                      "cluster/hba not run [] needs a superuser",
                      "cluster/md5_roles not run [] needs a superuser",
                      "cluster/top_queries not run [] pg_stat_statements is not installed in any visited database",
                  }));
}

TEST(Findings, ACheckWithNeitherResultNorErrorIsNotCollected) {
  auto d = inspect::parseSnapshot(R"({"format": 1, "meta": {"superuser": true}, "databases": null,
    "cluster": {"top_queries": {}, "slots": {"recorded_at": "x"}}})");
  ASSERT_TRUE(d) << d.error().text();
  inspect::Review r = inspect::review(*d);
  EXPECT_TRUE(r.findings.empty());
  ASSERT_EQ(r.gaps.size(), 2u);
  EXPECT_EQ(r.gaps[0].check, "top_queries");
  EXPECT_TRUE(r.gaps[0].failed);
  EXPECT_EQ(r.gaps[0].message, "the snapshot holds no result for it");
}

TEST(Findings, ExtremeNumbersNeitherOverflowNorCrash) {
  const std::vector<std::string> extremes = {"9223372036854775807", "-9223372036854775808", "-1", "0", "1e400", "NaN", ""};
  // Every column of every check holds the extreme value, but for the texts notes quote.
  std::vector<std::string> cols;
  for (const checks::Identity& check : checks::kCatalogue) {
    for (std::string_view c : check.columns) {
      if (std::find(cols.begin(), cols.end(), c) == cols.end()) cols.emplace_back(c);
    }
  }
  auto at = [&](std::string_view name) { return std::find(cols.begin(), cols.end(), name) - cols.begin(); };
  for (const std::string& v : extremes) {
    snapshot::Snapshot s = inspecttest::primary();
    s.options.ramBytes = 1;
    Rows rows = {std::vector<pg::Value>(cols.size(), v.empty() ? pg::Value() : pg::Value(v))};
    rows.front()[at("name")] = "shared_buffers";
    rows.front()[at("unit")] = "8kB";
    // Texts the notes quote as they are.
    for (const char* quoted : {"state", "xact_age", "running_for", "error", "last_failed_time", "last_failed_wal"}) {
      rows.front()[at(quoted)] = "text";
    }
    rows.front()[at("column_type")] = "smallint";
    auto& db = inspecttest::addDatabase(s, "db");
    for (const checks::Identity& check : checks::kCatalogue) {
      auto& results = check.scope == checks::Scope::Cluster ? s.cluster : *db.results;
      results[std::string(check.name)] = ok(cols, rows);
    }
    const std::regex notANumber("\\b-?(nan|inf)\\b", std::regex::icase);
    for (const std::string& line : flagLines(inspect::review(inspecttest::parsed(s)))) {
      EXPECT_FALSE(std::regex_search(line, notANumber)) << line;
    }
  }
}

}  // namespace
