// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/findings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "support/inspect/snapshot_fixture.hpp"
#include "inspect/text/wording.hpp"

namespace {

using inspecttest::failed;
using inspecttest::ok;
using inspecttest::Rows;

// "check row severity note" for every flag of every finding, in the review's order.
std::vector<std::string> flagLines(const inspect::Review& r) {
  std::vector<std::string> lines;
  for (const inspect::Finding& f : r.findings) {
    for (const inspect::FlaggedRow& row : f.rows) {
      std::string line = std::string(f.rule->name()) + " " + std::to_string(row.row) + " " +
                         std::string(inspect::severityName(f.severity));
      if (!row.note().empty()) line += " " + std::string(row.note());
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
const std::vector<std::string> kDbStatsCols = {"datname",  "blks_hit",   "blks_read",  "xact_commit", "xact_rollback",
                                               "deadlocks", "temp_files", "temp_bytes", "stats_reset"};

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
    // Every connection's sorts and hashes, with shared_buffers, against the RAM.
    {"settings", {"name", "setting", "unit"},
     {{"shared_buffers", "1048576", "8kB"}, {"max_connections", "500", ""}, {"work_mem", "65536", "kB"}},
     {"settings 2 warning shared_buffers + 500 connections \u00d7 64 MB work_mem come to 39 GB, more than the 32 GB of RAM"},
     {}, int64_t{32} << 30},
    {"settings", {"name", "setting", "unit"},
     {{"shared_buffers", "1048576", "8kB"}, {"max_connections", "100", ""}, {"work_mem", "65536", "kB"}}, {}, {},
     int64_t{32} << 30},
    {"archiver",
     {"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
      "last_failed_time", "failing"},
     {{"10", "3", "0001", "2025-03-14 09:00:00+00", "0002", "2025-03-14 09:05:00+00", "t"},
      {"10", "3", "0003", "2025-03-14 09:10:00+00", "0002", "2025-03-14 09:05:00+00", "f"},
      {"10", "0", "0003", "2025-03-14 09:10:00+00", std::nullopt, std::nullopt, "f"}},
     {"archiver 0 critical failing since 2025-03-14 09:05:00+00 (WAL file 0002)",
      "archiver 1 information earlier failures, none since the last success"}},
    // Nothing archived for two days while archiving is on (collected 2025-03-14 09:26:53Z).
    {"archiver",
     {"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
      "last_failed_time", "failing"},
     {{"10", "0", "0003", "2025-03-12 09:00:00.5+01", std::nullopt, std::nullopt, "f"}},
     {"archiver 0 information no WAL archived for 49 hours: an idle server archives nothing; otherwise check archive_command"},
     {{"archive_mode", "on", ""}}},
    {"archiver",
     {"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
      "last_failed_time", "failing"},
     {{"10", "0", "0003", "2025-03-14 08:00:00+00", std::nullopt, std::nullopt, "f"}}, {}, {{"archive_mode", "on", ""}}},
    {"slots", kSlotCols,
     {{"old", "physical", "", "f", "1610612736", "0", "0"},
      {"lagging", "logical", "shop", "t", "1024", "0", "250000000"},
      {"fine", "physical", "", "t", "0", "1000", "0"},
      {"spare", "physical", "", "f", "0", "0", "0"},
      {"unused", "physical", "", "f", std::nullopt, std::nullopt, std::nullopt}},
     {"slots 1 critical holds back vacuum: catalog_xmin age 250,000,000, past autovacuum_freeze_max_age",
      "slots 0 warning keeps 1.5 GB of WAL, 1.5 \u00d7 what the server keeps anyway (1.0 GB), with no limit "
      "(max_slot_wal_keep_size): pg_wal grows until its disk is full; inactive",
      "slots 3 information inactive: keeps 0 bytes of WAL now, and all WAL from now on until used or dropped",
      "slots 4 information inactive and never used: keeps no WAL yet, and all WAL from its first use until dropped"}},
    // An active slot is judged on what it keeps too; a cap sets the measure.
    {"slots", kSlotCols,
     {{"near", "logical", "shop", "t", "9663676416", "0", "0"}, {"far", "logical", "shop", "t", "1073741824", "0", "0"}},
     {"slots 0 warning keeps 9.0 GB of WAL, 90.0% of max_slot_wal_keep_size (10 GB): beyond it the slot is lost"},
     {{"max_slot_wal_keep_size", "10240", "MB"}}},
    // Without a cap, ten times what the server keeps anyway is critical.
    {"slots", kSlotCols, {{"gone", "physical", "", "f", "6764573491", "0", "0"}},
     {"slots 0 critical keeps 6.3 GB of WAL, 201.6 \u00d7 what the server keeps anyway (32 MB), with no limit "
      "(max_slot_wal_keep_size): pg_wal grows until its disk is full; inactive"},
     {{"max_wal_size", "32", "MB"}}},
    // The xmin threshold follows autovacuum_freeze_max_age.
    {"slots", kSlotCols, {{"lagging", "logical", "shop", "t", "0", "0", "250000000"}},
     {"slots 0 warning holds back vacuum: catalog_xmin age 250,000,000"}, {{"autovacuum_freeze_max_age", "400000000", ""}}},
    {"slots", kSlotCols, {{"lagging", "logical", "shop", "t", "0", "0", "150000000"}}, {},
     {{"autovacuum_freeze_max_age", "400000000", ""}}},
    {"wraparound", {"datname", "xid_age", "mxid_age"},
     {{"young", "299999999", "0"}, {"behind", "300000001", "0"}, {"old", "1073741824", "5"},
      {"multi", "1000", "600000001"}},
     {"wraparound 2 critical transaction ID age 1,073,741,824, past autovacuum_freeze_max_age (200,000,000), 50.0% of "
      "the way to wraparound",
      "wraparound 1 warning transaction ID age 300,000,001, past autovacuum_freeze_max_age (200,000,000), 14.0% of the "
      "way to wraparound",
      "wraparound 3 warning multixact ID age 600,000,001, past autovacuum_multixact_freeze_max_age (400,000,000), 27.9% "
      "of the way to wraparound",
      // Past the freeze age the forced vacuum is due: never "found nothing".
      "wraparound 0 information transaction ID age 299,999,999, past autovacuum_freeze_max_age (200,000,000), 14.0% of "
      "the way to wraparound"}},
    // A high autovacuum_freeze_max_age moves both tiers up, still in order.
    {"wraparound", {"datname", "xid_age", "mxid_age"},
     {{"tuned", "1100000000", "0"}, {"late", "1200000000", "0"}, {"both", "1700000000", "1700000000"}},
     {"wraparound 2 critical transaction ID age 1,700,000,000, past autovacuum_freeze_max_age (800,000,000), 79.2% of "
      "the way to wraparound; multixact ID age 1,700,000,000, past autovacuum_multixact_freeze_max_age (800,000,000), "
      "79.2% of the way to wraparound",
      "wraparound 1 warning transaction ID age 1,200,000,000, past autovacuum_freeze_max_age (800,000,000), 55.9% of the "
      "way to wraparound",
      "wraparound 0 information transaction ID age 1,100,000,000, past autovacuum_freeze_max_age (800,000,000), 51.2% of "
      "the way to wraparound"},
     {{"autovacuum_freeze_max_age", "800000000", ""}, {"autovacuum_multixact_freeze_max_age", "800000000", ""}}},
    // The lowest freeze age: a warning far from wraparound says it is, not "0.0%".
    {"wraparound", {"datname", "xid_age", "mxid_age"}, {{"busy", "150001", "0"}},
     {"wraparound 0 warning transaction ID age 150,001, past autovacuum_freeze_max_age (100,000), under 0.1% of the way to "
      "wraparound"},
     {{"autovacuum_freeze_max_age", "100000", ""}}},
    {"connections", kConnectionCols, {{"72", "5", "60", "7", "100", "3"}}, {}},
    {"connections", kConnectionCols, {{"73", "5", "60", "8", "100", "3"}},
     {"connections 0 warning 73 of 97 usable connections in use (75.3%)"}},
    {"connections", kConnectionCols, {{"88", "80", "8", "0", "100", "3"}},
     {"connections 0 critical 88 of 97 usable connections in use (90.7%)"}},
    {"hba", kHbaCols,
     {{"1", "local", "all", "postgres", "", "", "peer", ""},
      {"2", "local", "all", "all", "", "", "trust", ""},
      {"3", "hostssl", "all", "all", "10.0.0.0", "255.0.0.0", "password", ""},
      {"4", "host", "all", "all", "10.0.0.0", "255.0.0.0", "password", ""},
      {"5", "host", "all", "all", "127.0.0.1", "255.255.255.255", "password", ""},
      {"6", "host", "all", "all", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "md5", ""},
      {"7", "host", "all", "all", "10.1.0.0", "255.255.0.0", "scram-sha-256", ""},
      {"8", "host", "all", "all", "", "", "", "invalid authentication method \"ldapx\""},
      {"9", "host", "all", "all", "127.0.0.1", "255.255.255.255", "trust", ""},
      {"10", "hostnossl", "all", "all", "fd00::", "ffff:ffff:ffff:ff00::", "trust", ""},
      {"11", "host", "all", "all", "192.168.0.0", "255.0.255.0", "trust", ""},
      {"12", "host", "all", "all", "samenet", "", "trust", ""},
      {"13", "host", "replication", "all", "10.0.0.0", "255.0.0.0", "trust", ""},
      {"14", "local", "shop", "app", "", "", "trust", ""}},
     {"hba 9 critical anyone from fd00::/56 may connect without a password",
      "hba 10 critical anyone from 192.168.0.0/255.0.255.0 may connect without a password",
      "hba 11 critical anyone from samenet may connect without a password",
      "hba 12 critical anyone from 10.0.0.0/8 may connect without a password",
      "hba 1 warning every user of the server's machine may connect without a password",
      "hba 3 warning passwords travel in clear text over the network",
      "hba 7 warning the server rejected this line: invalid authentication method \"ldapx\"",
      "hba 2 suggestion the server receives the password in clear text",
      "hba 4 suggestion the server receives the password in clear text", "hba 5 suggestion md5 is deprecated; use scram-sha-256",
      "hba 6 suggestion never used: line 4 takes every connection it matches",
      "hba 8 suggestion never used: line 5 takes every connection it matches",
      "hba 13 suggestion never used: line 2 takes every connection it matches"}},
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
    {"dbstats", kDbStatsCols,
     {{"cold", "800000", "200000", "1", "0", "0", "0", "0", "never"},
      {"locked", "990000", "10000", "1", "0", "3", "0", "0", "never"},
      {"tiny", "10", "90", "1", "0", "0", "0", "0", "never"},
      {"failing", "10", "90", "9000", "1000", "0", "0", "0", "never"}},
     {"dbstats 0 suggestion cache hit ratio 80.0%", "dbstats 3 suggestion 10.0% of transactions rolled back (1,000)",
      "dbstats 1 information 3 deadlocks since the statistics reset"}},
    // Statistics reset 13 days before the snapshot: counts become rates.
    {"dbstats", kDbStatsCols,
     {{"busy", "10", "90", "1", "0", "26", "130", "274877906944", "2025-03-01"},
      {"calm", "10", "90", "1", "0", "1", "1", "1073741824", "2025-03-01"}},
     {"dbstats 0 warning 26 deadlocks, 1.9 a day",
      "dbstats 0 suggestion 19 GB of temporary files a day (130 files, 256 GB)",
      "dbstats 1 information 1 deadlock since the statistics reset"}},
    // Reset hours before the snapshot: a grade lower, and said so.
    {"dbstats", kDbStatsCols, {{"fresh", "800000", "200000", "1", "0", "0", "0", "0", "2025-03-14"}},
     {"dbstats 0 information cache hit ratio 80.0%; statistics at most 10 hours old"}},
    {"repl_primary", {"application_name", "client", "state", "sync_state", "lag_s", "lag_bytes"},
     {{"s1", "10.0.0.2", "catchup", "async", "0", "0"},
      {"s2", "10.0.0.3", "streaming", "async", "30", "2147483648"},
      {"s3", "10.0.0.4", "streaming", "sync", "0", "1024"},
      {"pg_basebackup", "10.0.0.5", "backup", "async", "0", "0"},
      {"s4", "10.0.0.6", "catchup", "async", "0", "2147483648"}},
     {"repl_primary 1 warning 2.0 GB of WAL behind", "repl_primary 4 warning catchup, 2.0 GB of WAL behind",
      "repl_primary 0 information catchup, 0 bytes of WAL behind", "repl_primary 3 information taking a base backup"}},
    {"repl_standby", {"lag_s"}, {{"301"}},
     {"repl_standby 0 information no transaction replayed for 301 s: the primary committed nothing since, or replay is "
      "behind or paused"}},
    {"repl_standby", {"lag_s"}, {{"300"}}, {}},
    {"no_pk", {"schema", "table", "est_rows", "size"},
     {{"public", "events", "200000", "25 MB"}, {"public", "lookup", "12", "16 kB"}, {"public", "log", "80000", "10 MB"}},
     {"no_pk 0 suggestion", "no_pk 2 suggestion"}},
    {"md5_roles", {"role", "superuser"}, {{"admin", "t"}, {"app", "f"}}, {"md5_roles 0 warning a superuser", "md5_roles 1 warning"}},
    {"superusers", {"role", "can_login", "valid_until"}, {{"postgres", "t", ""}}, {}},
    {"superusers", {"role", "can_login", "valid_until"}, {{"postgres", "t", ""}, {"admin", "t", ""}},
     {"superusers 0 information", "superusers 1 information"}},
    {"public_schema", {"open"}, {{"t"}}, {"public_schema 0 warning"}},
    // Slow a call, and run often enough to be the application's.
    {"top_queries", {"total_ms", "pct", "calls", "mean_ms", "rows", "db", "query"},
     {{"90000", "60", "9000", "10.00", "1", "shop", "select 1"},
      {"39000", "26", "10", "3900.00", "1", "shop", "select slow()"},
      {"30000", "14", "1", "30000.00", "0", "shop", "create index on big (v)"}},
     {"top_queries 1 suggestion 3.9 s a call on average, over 10 calls", "top_queries 0 information",
      "top_queries 2 information"}},
    {"long_queries", {"pid", "user", "database", "application", "running_for", "waiting_on", "query"},
     {{"7", "app", "shop", "", "00:12:00", "Lock:transactionid", "update t set v = 1"},
      {"8", "app", "shop", "", "00:06:00", "IO:DataFileRead", "select count(*) from big"}},
     {"long_queries 0 suggestion running for 00:12:00, waiting for a lock (Lock:transactionid): pg_blocking_pids(7) "
      "names who holds it",
      "long_queries 1 suggestion running for 00:06:00"}},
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
    if (c.check != "top_queries") s.cluster["top_queries"] = ok({"query"}, {});
    inspect::Document d = inspecttest::parsed(s);
    EXPECT_EQ(flagLines(inspect::review(d)), c.want) << c.check;
  }
}

// What one check shows explains another's finding: the oldest open
// transaction of a database beside its dead rows and its freeze (neither
// VACUUM can get past it), and the server's start as the counters' start
// where they were never reset.
TEST(Findings, OneCheckExplainsAnother) {
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["serverinfo"] = ok({"full", "started", "up", "total", "me"},
                               {{"PostgreSQL 15.18", "2025-03-04 09:26:53", "864000", "1 GB", "postgres"}});
  s.cluster["idle_in_tx"] = ok({"pid", "user", "database", "application", "idle_for", "xact_age", "last_query"},
                               {{"4711", "app", "shop", "", "00:40:00", "01:02:03", "select 1"},
                                {"4712", "app", "shop", "", "00:06:00", "00:06:00", "select 1"}});
  s.cluster["long_queries"] = ok({"pid", "user", "database", "application", "running_for", "waiting_on", "query"},
                                 {{"99", "app", "other", "", "1 day 00:00:01", "", "select 2"}});
  s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{"shop", "300000001", "0"}, {"calm", "300000001", "0"}});
  s.cluster["dbstats"] = ok(kDbStatsCols, {{"shop", "10", "90", "1", "0", "0", "11", "214748364800", "never"}});
  (*inspecttest::addDatabase(s, "shop").results)["dead_tuples"] =
      ok({"schema", "table", "live_rows", "dead_rows", "dead_pct", "last_vacuum", "size"},
         {{"public", "t", "10000", "30000", "75.0", "never", "6640 kB"}});
  inspecttest::addDatabase(s, "calm");
  const inspect::Document d = inspecttest::parsed(s);
  const inspect::Review r = inspect::review(d);
  std::vector<std::string> lines;
  for (const std::string& line : flagLines(r)) {
    if (line.starts_with("dead_tuples") || line.starts_with("wraparound") || line.starts_with("dbstats")) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "wraparound 0 warning transaction ID age 300,000,001, past autovacuum_freeze_max_age "
                       "(200,000,000), 14.0% of the way to wraparound; pid 4711 (idle in a transaction open for "
                       "01:02:03) keeps VACUUM from freezing past its start: end it first",
                       "wraparound 1 warning transaction ID age 300,000,001, past autovacuum_freeze_max_age "
                       "(200,000,000), 14.0% of the way to wraparound",
                       "dead_tuples 0 warning pid 4711 (idle in a transaction open for 01:02:03) keeps VACUUM from "
                       "removing the rows that died after it began",
                       "dbstats 0 suggestion 20 GB of temporary files a day since the server started (11 files, 200 GB)"}));
}

TEST(Findings, ReviewOrdersFindingsAndListsWhatWasNotCollected) {
  snapshot::Snapshot s = inspecttest::primary();
  s.meta.superuser = false;
  s.cluster["connections"] = ok(kConnectionCols, {{"95", "90", "5", "0", "100", "3"}});
  s.cluster["idle_in_tx"] = failed("42501", "permission denied");
  s.cluster["serverinfo"] = ok({"full"}, {{"PostgreSQL 16.4"}});  // an old minor release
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

  // One finding a check and grade, over every database.
  std::vector<std::string> order;
  for (const inspect::Finding& f : r.findings) {
    order.push_back(std::string(f.rule->name()) + "@" + inspect::whereText(inspect::databasesOf(f)));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"connections@the cluster", "autovac_off@database shop",
                                             "serverinfo@the cluster", "long_queries@the cluster",
                                             "no_pk@databases shop, app"}));
  EXPECT_EQ(inspect::countsLine(r), "Findings: 1 critical, 1 warning, 3 suggestions, 0 information");

  std::vector<std::string> gaps;
  for (const inspect::Gap& g : r.gaps) {
    gaps.push_back(std::string(g.database.value_or("cluster")) + "/" + g.check + " " + (g.failed ? "failed" : "not run") +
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
    for (const char* quoted : {"state", "xact_age", "running_for", "age", "error", "last_failed_time", "last_failed_wal"}) {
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

// A check whose rows differ in grade gives a finding of each grade.
TEST(Findings, AFindingHasOneGrade) {
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["settings"] = ok({"name", "setting", "unit"}, {{"fsync", "off", ""}, {"synchronous_commit", "off", ""}});
  inspect::Document d = inspecttest::parsed(s);
  inspect::Review r = inspect::review(d);
  ASSERT_EQ(r.findings.size(), 2u);
  for (const inspect::Finding& f : r.findings) {
    EXPECT_EQ(f.rule->id, checks::Id::Settings);
    EXPECT_EQ(f.rows.size(), 1u);
  }
  EXPECT_EQ(r.findings[0].severity, inspect::Severity::Critical);
  EXPECT_EQ(r.findings[1].severity, inspect::Severity::Information);
}

// Activity counters of a database reset hours ago: the findings that rest on
// them come a grade lower and say so; the control, reset weeks ago, does not.
TEST(Findings, YoungStatisticsLowerTheFindingsThatRestOnThem) {
  snapshot::Snapshot s = inspecttest::primary();  // collected 2025-03-14T09:26:53Z
  for (auto [name, reset] : {std::pair{"fresh", "2025-03-14"}, std::pair{"settled", "2025-02-01"}}) {
    auto& db = inspecttest::addDatabase(s, name);
    (*db.results)["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{"8 MB", "UTF8", "C", reset}});
    (*db.results)["unused_indexes"] = ok({"schema", "table", "index", "bytes", "scans"}, {{"public", "t", "t_idx", "2097152", "0"}});
    (*db.results)["never_analyzed"] = ok({"schema", "table", "size", "modified_rows"}, {{"public", "t", "12 MB", "0"}});
  }
  inspect::Document d = inspecttest::parsed(s);
  EXPECT_EQ(flagLines(inspect::review(d)),
            (std::vector<std::string>{"never_analyzed 0 warning",
                                      "unused_indexes 0 suggestion",
                                      "never_analyzed 0 suggestion rests on statistics at most 10 hours old",
                                      "unused_indexes 0 information rests on statistics at most 10 hours old"}));
}

TEST(Findings, ServerVersionAgainstTheVersioningPolicy) {
  struct Case {
    int64_t versionNum;
    std::string collectedAt;
    std::vector<std::string> want;
  } cases[] = {
      {160014, "2025-03-14T09:26:53Z", {}},
      {160004, "2025-03-14T09:26:53Z",
       {"serverinfo 0 suggestion runs 16.4; 16.14 is the newest minor release (as of 2026-12-17)"}},
      {140023, "2026-12-17T08:00:00Z",
       {"serverinfo 0 warning PostgreSQL 14 reached its end of life on 2026-11-12: no fixes any more, security fixes included"}},
      {150018, "2026-12-17T08:00:00Z", {"serverinfo 0 information PostgreSQL 15 is supported until 2027-11-11"}},
      {990001, "2026-12-17T08:00:00Z", {}},  // a version the table does not know yet
  };
  for (const Case& c : cases) {
    snapshot::Snapshot s = inspecttest::primary();
    s.meta.versionNum = c.versionNum;
    s.collectedAt = c.collectedAt;
    s.cluster["serverinfo"] = ok({"full"}, {{"PostgreSQL"}});
    inspect::Document d = inspecttest::parsed(s);
    EXPECT_EQ(flagLines(inspect::review(d)), c.want) << c.versionNum;
  }
}

// lag_s grows as much on the standby of an idle primary as where replay is
// held up; only evidence of the latter in the snapshot makes it a warning.
TEST(Findings, StandbyLagIsAWarningOnlyWithEvidenceThatReplayIsHeldUp) {
  for (bool evidence : {false, true}) {
    snapshot::Snapshot s = inspecttest::primary();
    s.meta.inRecovery = true;
    s.cluster["repl_standby"] = ok({"lag_s"}, {{"900"}});
    s.cluster["settings"] = ok({"name", "setting", "unit"}, {{"max_standby_streaming_delay", "-1", "ms"}});
    s.cluster["long_queries"] = ok({"pid", "running_for"}, evidence ? Rows{{"7", "00:20:00"}} : Rows{});
    inspect::Document d = inspecttest::parsed(s);
    inspect::Review r = inspect::review(d);
    auto f = std::find_if(r.findings.begin(), r.findings.end(),
                          [](const inspect::Finding& f) { return f.rule->id == checks::Id::ReplStandby; });
    ASSERT_NE(f, r.findings.end());
    EXPECT_EQ(f->severity, evidence ? inspect::Severity::Warning : inspect::Severity::Information);
  }
}

// Whatever autovacuum_freeze_max_age holds, an age at the setting is fine, a
// third of the way from it to the horizon is a warning, and an age past the
// point where the server itself starts warning is critical.
TEST(Findings, WraparoundTiersStayInOrderForEverySetting) {
  for (int64_t freezeMax : {100'000'000, 200'000'000, 500'000'000, 716'000'000, 800'000'000, 1'200'000'000,
                            1'600'000'000, 2'000'000'000}) {
    constexpr int64_t kHorizon = int64_t{1} << 31;
    snapshot::Snapshot s = inspecttest::primary();
    s.cluster["settings"] = ok({"name", "setting", "unit"}, {{"autovacuum_freeze_max_age", std::to_string(freezeMax), ""}});
    s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"},
                                 {{"at", std::to_string(freezeMax), "0"},
                                  {"third", std::to_string(freezeMax + (kHorizon - freezeMax) / 3), "0"},
                                  {"late", std::to_string(kHorizon - 40'000'000), "0"}});
    inspect::Document d = inspecttest::parsed(s);
    std::vector<std::string> lines;
    for (const std::string& line : flagLines(inspect::review(d))) lines.push_back(line.substr(0, line.find(" transaction")));
    EXPECT_EQ(lines, (std::vector<std::string>{"wraparound 2 critical", "wraparound 1 warning"})) << freezeMax;
  }
}

TEST(Findings, FixesQuoteNamesAsPostgresDoes) {
  snapshot::Snapshot s = inspecttest::primary();
  auto& db = inspecttest::addDatabase(s, "Shop DB");
  (*db.results)["never_analyzed"] =
      ok({"schema", "table", "size", "modified_rows"}, {{"Sales", "order", "12 MB", "0"}, {"public", "bestellung_\xc3\xa4", "12 MB", "0"}});
  (*db.results)["unused_indexes"] =
      ok({"schema", "table", "index", "bytes", "scans"}, {{"public", "t", "say \"hi\"", "2097152", "0"}});
  (*db.results)["fk_no_index"] = ok({"schema", "table", "constraint", "definition", "table_size"},
                                    {{"public", "items", "fk", "FOREIGN KEY (\"Order\", line) REFERENCES orders(id, line)", "8 MB"}});
  (*db.results)["sequences"] = ok({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"},
                                  {{"public.Odd seq", "\"Big Table\".\"ID\"", "integer", "integer", "1500000000", "2147483647"}});
  inspect::Document d = inspecttest::parsed(s);
  std::map<std::string, std::string> fixes;
  for (const inspect::Finding& f : inspect::review(d).findings) fixes[std::string(f.rule->name())] = inspect::fixScript(f);
  const std::string stop = "\\set ON_ERROR_STOP on\n";
  EXPECT_EQ(fixes["never_analyzed"], stop + "\\connect \"Shop DB\"\nANALYZE \"Sales\".\"order\";\nANALYZE public.\"bestellung_\xc3\xa4\";");
  EXPECT_EQ(fixes["unused_indexes"], stop + "\\connect \"Shop DB\"\nDROP INDEX CONCURRENTLY public.\"say \"\"hi\"\"\";");
  EXPECT_EQ(fixes["fk_no_index"], stop + "\\connect \"Shop DB\"\nCREATE INDEX CONCURRENTLY ON public.items (\"Order\", line);");
  EXPECT_EQ(fixes["sequences"],
            stop + "\\connect \"Shop DB\"\nALTER SEQUENCE public.\"Odd seq\" AS bigint;\n-- rewrites the table under an ACCESS "
                   "EXCLUSIVE lock:\nALTER TABLE \"Big Table\" ALTER COLUMN \"ID\" TYPE bigint;");
}

// psql ends a meta-command, and a "--" comment, at a line break or a
// carriage return: a name from the snapshot never stands in either where it
// could end one. A database that \connect cannot reach safely is left to
// the DBA, its statements commented out.
TEST(Findings, NoNameEndsAMetaCommandOrAComment) {
  const std::string stop = "\\set ON_ERROR_STOP on\n";
  struct Case {
    std::string database;
    std::string want;  // the fix script of an autovac_off row in that database
  } cases[] = {
      {"shop", stop + "\\connect shop\nALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"a;b'c\\d", stop + "\\connect \"a;b'c\\d\"\nALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"x\xe2\x80\xa8y", stop + "\\connect \"x\xe2\x80\xa8y\"\nALTER TABLE public.t RESET (autovacuum_enabled);"},
      // Read by \connect as a connection string: given as a dbname instead.
      {"host=db2 dbname=x", stop + "\\connect -reuse-previous=on \"dbname='host=db2 dbname=x'\"\n"
                                   "ALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"postgresql://db2/\"x'\\", stop + "\\connect -reuse-previous=on \"dbname='postgresql://db2/\"\"x\\'\\\\'\"\n"
                                        "ALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"evil\n\\! touch x #", stop + "-- the database \"evil\\n\\\\! touch x #\" must be reached by hand: its name holds a "
                                     "control character, which would end a \\connect line\n"
                                     "-- ALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"cr\r\\! touch x", stop + "-- the database \"cr\\r\\\\! touch x\" must be reached by hand: its name holds a "
                                 "control character, which would end a \\connect line\n"
                                 "-- ALTER TABLE public.t RESET (autovacuum_enabled);"},
      {"tab\there", stop + "-- the database \"tab\\there\" must be reached by hand: its name holds a control character, "
                          "which would end a \\connect line\n-- ALTER TABLE public.t RESET (autovacuum_enabled);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    snapshot::Snapshot s = inspecttest::primary();
    auto& db = inspecttest::addDatabase(s, c.database);
    (*db.results)["autovac_off"] = ok({"schema", "table", "options", "size"}, {{"public", "t", "autovacuum_enabled=false", "8 kB"}});
    inspect::Document d = inspecttest::parsed(s);
    inspect::Review r = inspect::review(d);
    ASSERT_EQ(r.findings.size(), 1u);
    EXPECT_EQ(inspect::fixScript(r.findings[0]), c.want);
  }

  // Names in comments keep every line of theirs commented; texts that go
  // into SQL as the server printed them must be no more than names.
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["superusers"] = ok({"role"}, {{"postgres"}, {"ops\n\\! touch x #"}});
  s.cluster["md5_roles"] = ok({"role", "superuser"}, {{"app\r\\! touch x", "f"}});
  s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{"old\n\\! touch x", "2100000000", "0"}});
  inspecttest::addDatabase(s, "old\n\\! touch x");  // visited, so the fix would \connect to it
  auto& db = inspecttest::addDatabase(s, "shop");
  (*db.results)["no_pk"] = ok({"schema", "table", "size"}, {{"public", "t\r\\! touch x\n\\! touch y", "20 GB"}});
  (*db.results)["fk_no_index"] = ok({"schema", "table", "constraint", "definition", "table_size"},
                                    {{"public", "items", "fk", "FOREIGN KEY (a; \\! touch x\n) REFERENCES t(a)", "8 MB"},
                                     {"public", "items", "fk2", "FOREIGN KEY (a, \"B\"\"\") REFERENCES t(a, b)", "8 MB"}});
  (*db.results)["sequences"] = ok(kSequenceCols, {{"public.s", "t;\n\\! touch x.id", "integer", "bigint", "2000000000", "9223372036854775807"}});
  inspect::Document d = inspecttest::parsed(s);
  std::map<std::string, std::string> fixes;
  for (const inspect::Finding& f : inspect::review(d).findings) fixes[std::string(f.rule->name())] = inspect::fixScript(f);
  EXPECT_EQ(fixes["superusers"], stop + "-- once it holds the narrower rights it needs:\n-- ALTER ROLE postgres NOSUPERUSER;\n"
                                        "-- once it holds the narrower rights it needs:\n-- ALTER ROLE \"ops\n-- \\! touch x #\" NOSUPERUSER;");
  EXPECT_EQ(fixes["md5_roles"], stop + "-- the role \"app\\r\\\\! touch x\" needs its password set by hand: its name holds a "
                                       "control character, which would end a \\password line");
  EXPECT_EQ(fixes["wraparound"], stop + "-- the database \"old\\n\\\\! touch x\" must be reached by hand: its name holds a "
                                        "control character, which would end a \\connect line\n"
                                        "-- VACUUM (FREEZE, VERBOSE);  -- the oldest tables first: ORDER BY age(relfrozenxid) in pg_class");
  EXPECT_EQ(fixes["no_pk"], stop + "\\connect shop\n-- on the columns that tell its rows apart:\n"
                                   "-- ALTER TABLE public.\"t\r-- \\! touch x\n-- \\! touch y\" ADD PRIMARY KEY (\u2026);");
  EXPECT_EQ(fixes["fk_no_index"], stop + "\\connect shop\nCREATE INDEX CONCURRENTLY ON public.items (a, \"B\"\"\");");
  EXPECT_EQ(fixes["sequences"], "");
}

}  // namespace
