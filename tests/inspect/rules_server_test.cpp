// SPDX-License-Identifier: Apache-2.0
// The rules on snapshots of the test servers: each condition is seeded here
// beside a healthy control, and the fix SQL the views show is run for real
// with psql.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <tuple>

#include "collect/collect.hpp"
#include "inspect/review/config.hpp"
#include "inspect/review/findings.hpp"
#include "support/inspect/server_fixture.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "inspect/review/sql_text.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"
#include "support/testenv.hpp"

namespace {

using checks::Id;
using inspecttest::exec;
using inspecttest::ScratchDatabase;
using inspecttest::snapshotOf;
using inspecttest::superuserOn;

const std::string kPsql = "/usr/lib/postgresql/15/bin/psql";

inspect::Config configOf(const std::string& text) {
  inspect::Config config;
  auto read = inspect::readConfigText(text, "test.conf", config);
  if (!read) throw std::runtime_error(read.error().text());
  return config;
}

// "grade object: note" for every flagged row of the check.
std::vector<std::string> linesOf(const inspect::Review& r, Id check) {
  std::vector<std::string> out;
  for (const inspect::Finding& f : r.findings) {
    if (f.rule->id != check) continue;
    for (const inspect::FlaggedRow& row : f.rows) {
      out.push_back(std::string(inspect::severityName(f.severity)) + " " + std::string(row.object()) + ": " + std::string(row.note()));
    }
  }
  return out;
}

// Every fix script the views print for check, one after the other.
std::string scriptOf(const inspect::Review& r, Id check) {
  std::string script;
  for (const inspect::Finding& f : r.findings) {
    if (f.rule->id == check) script += inspect::fixScript(f) + "\n";
  }
  return script;
}

// script run as the DBA would: the real psql, as a superuser, started in
// postgres, stopping at the first error, with nothing on standard input.
testsupport::ChildResult runScript(const std::string& script, const char* port = "PGTEST_PORT") {
  testsupport::TempDir dir;
  std::ofstream(dir / "fix.sql") << script;
  return testsupport::runProgramAt(
      kPsql, {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", testenv::fact("PGTEST_HOST"), "-p", testenv::fact(port),
              "-U", testenv::fact("PGTEST_SUPERUSER"), "-d", "postgres", "-f", dir / "fix.sql"},
      {}, dir.path(), "");
}

TEST(InspectOnServer, NamesAreQuotedAsTheServerQuotesThem) {
  pg::Conn c = superuserOn("postgres");
  auto keywords = c.query("select word, catcode from pg_get_keywords()");
  ASSERT_TRUE(keywords) << keywords.error().text();
  std::vector<std::string> names = {"plain", "Upper", "with space", "quo\"te", "\xc3\xbc" "nicode", "1digit",
                                    "_under", "dollar$", "a.b", "", "select", "json", "user_1"};
  for (const pg::Row& row : keywords->rows) names.push_back(row.str("word"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string ours = inspect::quoteIdent(name);
    auto server = c.query("select quote_ident(" + inspect::quoteLiteral(name) + ") as q");
    ASSERT_TRUE(server) << server.error().text();
    // Key words of later versions are quoted here even where this server
    // would take them bare; the name reads back the same either way.
    if (ours != server->rows[0].str("q")) {
      EXPECT_EQ(ours, "\"" + name + "\"");
    }
    if (name.empty()) continue;
    auto back = c.query("select 1 as " + ours);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->cols, std::vector<std::string>{name});
  }
  auto literal = c.query("select " + inspect::quoteLiteral("it's a \\ back'slash") + " as t");
  ASSERT_TRUE(literal) << literal.error().text();
  EXPECT_EQ(literal->rows[0].str("t"), "it's a \\ back'slash");
}

// Objects whose names need quoting, each with a fault: the script the view
// shows runs in psql without an error and mends every one of them.
TEST(InspectOnServer, TheFixesRunAndMendWhatTheyFix) {
  ScratchDatabase db("Inspect Fix \"DB\"");
  db.run(R"(
create schema "Sales Dept";
create table "Sales Dept"."Order" (id int primary key, note text) with (autovacuum_enabled = off);
insert into "Sales Dept"."Order" select g, repeat('n', 200) || g from generate_series(1, 60000) g;
create index "say ""hi""" on "Sales Dept"."Order" (note);
create table "Sales Dept".bestellung_ä (id int primary key, "Order" int references "Sales Dept"."Order")
  with (autovacuum_enabled = off);
insert into "Sales Dept".bestellung_ä select g, 1 + g % 60000 from generate_series(1, 40000) g;
delete from "Sales Dept".bestellung_ä where id % 2 = 0;
create table "Sales Dept"."Counter" ("ID" serial primary key);
select setval('"Sales Dept"."Counter_ID_seq"', 1500000000);
)");
  // A unique index whose concurrent build failed on duplicate rows: left
  // invalid, and built again it would fail the same way.
  auto failed = superuserOn(db.name()).exec("create unique index concurrently \"Order_ten\" on \"Sales Dept\".\"Order\" ((id % 10))");
  ASSERT_FALSE(failed);
  // The collector's session sees the counters of the statements above.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  inspect::Document before = snapshotOf(db.name());
  inspect::Review r = inspect::review(before);
  std::string script;
  for (Id check : {Id::NeverAnalyzed, Id::UnusedIndexes, Id::FkNoIndex, Id::Sequences, Id::DeadTuples, Id::AutovacOff,
                   Id::InvalidIndexes}) {
    SCOPED_TRACE(checks::name(check));
    EXPECT_FALSE(linesOf(r, check).empty());
    for (const inspect::Finding& f : r.findings) {
      if (f.rule->id == check) script += inspect::fixScript(f) + "\n";
    }
  }
  auto psql = runScript(script);
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;

  std::this_thread::sleep_for(std::chrono::seconds(1));
  inspect::Review after = inspect::review(snapshotOf(db.name()));
  for (Id check : {Id::NeverAnalyzed, Id::UnusedIndexes, Id::FkNoIndex, Id::Sequences, Id::DeadTuples, Id::AutovacOff,
                   Id::InvalidIndexes}) {
    EXPECT_EQ(linesOf(after, check), std::vector<std::string>{}) << checks::name(check);
  }
}

// A database the collector could not visit (template0 refuses connections)
// cannot be reached by \connect from a script either: its part of the freeze
// fix is a comment that says how, and the databases after it are frozen.
TEST(InspectOnServer, TheFreezeFixLeavesOutDatabasesThatRefuseConnections) {
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["wraparound"] = inspecttest::ok({"datname", "xid_age", "mxid_age"},
                                            {{"template0", "1500000000", "0"}, {"postgres", "1400000000", "0"}});
  inspecttest::addDatabase(s, "postgres");
  const inspect::Document d = inspecttest::parsed(s);
  const inspect::Review r = inspect::review(d);
  const std::string script = scriptOf(r, Id::Wraparound);
  ASSERT_NE(script.find("template0"), std::string::npos) << script;
  auto psql = runScript(script);
  EXPECT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_NE(psql.err.find("INFO:  aggressively vacuuming \"postgres."), std::string::npos) << psql.err;
}

// A unique index grouped with a plain one over the same column: the fix
// shows which is which and drops nothing itself, so the uniqueness rule
// stays (dropping all but the first by name dropped the unique one).
TEST(InspectOnServer, TheDuplicateIndexFixKeepsAUniquenessRule) {
  ScratchDatabase db("inspect_duplicates");
  db.run(R"(
create table accounts (id int primary key, email text);
create index a_plain on accounts (email);
create unique index b_unique on accounts (email);
)");
  const inspect::Document d = snapshotOf(db.name());
  const inspect::Review r = inspect::review(d);
  const std::string script = scriptOf(r, Id::DuplicateIndexes);
  ASSERT_NE(script.find("b_unique"), std::string::npos) << script;
  auto psql = runScript(script);
  EXPECT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_NE(psql.out.find("b_unique"), std::string::npos) << psql.out;
  pg::Conn c = superuserOn(db.name());
  auto left = c.query("select string_agg(indexrelid::regclass::text, ',' order by 1) as i from pg_index "
                      "where indrelid = 'accounts'::regclass and indisunique and not indisprimary");
  ASSERT_TRUE(left) << left.error().text();
  EXPECT_EQ(left->rows[0].str("i"), "b_unique");
}

// A password is typed by a person: the fix for an MD5 password, run as a
// script, leaves every password as it was (psql's \password reading an empty
// answer from a script clears it, and locks the application out).
TEST(InspectOnServer, TheMd5FixNeverClearsAPassword) {
  pg::Conn c = superuserOn("postgres");
  auto hashOf = [&] {
    auto q = c.query("select rolpassword from pg_authid where rolname = 'inspect_md5_fix'");
    return q && !q->rows.empty() ? q->rows[0].str("rolpassword") : std::string("(none)");
  };
  ASSERT_TRUE(c.query("drop role if exists inspect_md5_fix"));
  ASSERT_TRUE(c.query("set password_encryption = 'md5'"));
  ASSERT_TRUE(c.query("create role inspect_md5_fix login password 'app-secret'"));
  const std::string before = hashOf();
  ASSERT_TRUE(before.starts_with("md5")) << before;

  const inspect::Document d = snapshotOf("postgres");
  const inspect::Review r = inspect::review(d);
  const std::string script = scriptOf(r, Id::Md5Roles);
  ASSERT_NE(script.find("inspect_md5_fix"), std::string::npos) << script;
  auto psql = runScript(script);
  EXPECT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_EQ(psql.err, "");
  EXPECT_EQ(hashOf(), before);
  ASSERT_TRUE(c.query("drop role inspect_md5_fix"));
}

// Databases and tables named to break out of a psql line: each of the fix
// scripts runs through the real psql, started in a control database that
// holds the same fault. Nothing but SQL runs, and only where it is meant:
// no shell command, no meta-command psql did not expect, the control
// untouched, every database that \connect reaches safely mended, and the
// others left to the DBA.
TEST(InspectOnServer, FixScriptsRunOnlyWhereTheyAreMeant) {
  const std::string port = testenv::fact("PGTEST_PORT");
  const std::string seed = R"(
create table t (id int primary key) with (autovacuum_enabled = off);
create table "t
\! touch pwned_by_table #" (id int) with (autovacuum_enabled = off);
)";
  ScratchDatabase control("inspect_fix_control");
  control.run(seed);
  const std::vector<std::string> reached = {
      "back\\slash", "q\"uote", "sq'uote", "semi;colon", "sep\u2028arator", "a=b",
      "postgresql://127.0.0.1:" + port + "/inspect_fix_control", "host=127.0.0.1 port=" + port + " dbname=inspect_fix_control"};
  const std::vector<std::string> byHand = {"evil\n\\! touch pwned_by_database #", "evil\r\\! touch pwned_by_cr", "tab\there"};
  std::vector<std::unique_ptr<ScratchDatabase>> dbs;
  std::string selected;
  for (const auto* names : {&reached, &byHand}) {
    for (const std::string& name : *names) {
      dbs.push_back(std::make_unique<ScratchDatabase>(name));
      dbs.back()->run(seed);
      selected += (selected.empty() ? "" : ",") + name;
    }
  }
  inspect::Config config = configOf("threshold no_pk.min_bytes = 0\n");
  inspect::Document before = snapshotOf(selected);
  inspect::Review r = inspect::review(before, config, "2026-12-17");
  testsupport::TempDir dir;
  size_t scripts = 0;
  for (const inspect::Finding& f : r.findings) {
    if (f.rows.empty() || !f.rows[0].database) continue;  // the cluster's own are not this test's to change
    std::string script = inspect::fixScript(f);
    if (script.empty()) continue;
    ++scripts;
    SCOPED_TRACE(script);
    std::ofstream(dir / "fix.sql") << script << "\n";
    auto psql = testsupport::runProgramAt(kPsql, {"-X", "-q", "-h", testenv::fact("PGTEST_HOST"), "-p", port, "-U",
                                                  testenv::fact("PGTEST_SUPERUSER"), "-d", control.name(), "-f", dir / "fix.sql"},
                                          {}, dir.path(), "");
    EXPECT_EQ(psql.status, 0) << psql.err;
    EXPECT_EQ(psql.err.find("invalid command"), std::string::npos) << psql.err;
    EXPECT_EQ(psql.err.find("ERROR"), std::string::npos) << psql.err;
  }
  EXPECT_GE(scripts, 2u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"fix.sql"});

  std::this_thread::sleep_for(std::chrono::seconds(1));
  inspect::Review after = inspect::review(snapshotOf(selected + ",inspect_fix_control"), config, "2026-12-17");
  std::vector<std::string> want;
  for (const std::string& name : byHand) {
    want.push_back("warning " + name + ".public.t: ");
    want.push_back("warning " + name + ".public.t\n\\! touch pwned_by_table #: ");
  }
  want.push_back("warning inspect_fix_control.public.t: ");
  want.push_back("warning inspect_fix_control.public.t\n\\! touch pwned_by_table #: ");
  std::vector<std::string> still = linesOf(after, Id::AutovacOff);
  std::sort(still.begin(), still.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(still, want);
}

// ANALYZE, then a statistics reset: the table looks never analysed and its
// index unused. The findings stay, a grade lower, saying how young the
// statistics are; the control database, never reset, keeps its grades.
TEST(InspectOnServer, AStatisticsResetLowersWhatRestsOnIt) {
  ScratchDatabase reset("inspect_reset"), control("inspect_control");
  const std::string seed = R"(
create table t (id int primary key, body text) with (autovacuum_enabled = off);
insert into t select g, repeat('x', 400) || g from generate_series(1, 30000) g;
create index t_body on t (body);
)";
  reset.run(seed + "analyze t; select pg_stat_reset();");
  control.run(seed);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  inspect::Review r = inspect::review(snapshotOf("inspect_reset,inspect_control"));
  auto young = [](std::string line) { return line.substr(line.find(": ") + 2); };
  std::vector<std::string> analysed = linesOf(r, Id::NeverAnalyzed), unused = linesOf(r, Id::UnusedIndexes);
  ASSERT_EQ(analysed.size(), 2u);
  EXPECT_EQ(analysed[0], "warning inspect_control.public.t: ");
  EXPECT_TRUE(analysed[1].starts_with("suggestion inspect_reset.public.t: rests on statistics at most ")) << analysed[1];
  EXPECT_TRUE(young(analysed[1]).ends_with(" old")) << analysed[1];
  ASSERT_EQ(unused.size(), 2u);
  EXPECT_EQ(unused[0], "suggestion inspect_control.public.t_body: ");
  EXPECT_TRUE(unused[1].starts_with("information inspect_reset.public.t_body: rests on statistics at most ")) << unused[1];
}

// A table without a key is worth a finding from 10 MiB; the same fault in
// two databases is one finding with the rows of both, and the open schema
// public of both one finding too. The control database has neither.
TEST(InspectOnServer, RepeatedFindingsOfDatabasesAreOne) {
  ScratchDatabase a("inspect_many_a"), b("inspect_many_b"), control("inspect_many_c");
  const std::string seed = R"(
grant create on schema public to public;
create table events (at timestamptz, kind text);
insert into events select now(), 'an event of the kind numbered ' || g from generate_series(1, 200000) g;
create table lookup (code text);
insert into lookup values ('a'), ('b');
)";
  a.run(seed);
  b.run(seed);
  control.run("create table events (id int primary key, kind text);");
  inspect::Review r = inspect::review(snapshotOf("inspect_many_a,inspect_many_b,inspect_many_c"));
  EXPECT_EQ(linesOf(r, Id::NoPk), (std::vector<std::string>{"suggestion inspect_many_a.public.events: ",
                                                             "suggestion inspect_many_b.public.events: "}));
  EXPECT_EQ(linesOf(r, Id::PublicSchema),
            (std::vector<std::string>{"warning inspect_many_a: ", "warning inspect_many_b: "}));
  size_t cards = 0;
  for (const inspect::Finding& f : r.findings) cards += f.rule->id == Id::PublicSchema || f.rule->id == Id::NoPk;
  EXPECT_EQ(cards, 2u);
}

// Slots are judged on what they keep: an unused slot that keeps nothing yet
// is information, one that keeps WAL beyond the measure a warning; the
// standby's active slot, which keeps little, is no finding.
TEST(InspectOnServer, ReplicationSlotsAreJudgedOnWhatTheyKeep) {
  pg::Conn c = superuserOn("postgres");
  exec(c, "select pg_create_physical_replication_slot('inspect_spare')");
  exec(c, "select pg_create_physical_replication_slot('inspect_kept', true)");
  exec(c, "create table inspect_wal (x text); insert into inspect_wal select repeat('w', 1000) from generate_series(1, 3000);"
          "drop table inspect_wal");
  inspect::Document doc = snapshotOf(",");
  exec(c, "select pg_drop_replication_slot('inspect_spare'); select pg_drop_replication_slot('inspect_kept')");
  inspect::Config config = configOf("threshold slots.retained_max_wal_size_share = 0.1%\n");
  std::vector<std::string> lines = linesOf(inspect::review(doc, config, "2026-12-17"), Id::Slots);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("warning inspect_kept: keeps ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("with no limit (max_slot_wal_keep_size): pg_wal grows until its disk is full; inactive"))
      << lines[0];
  EXPECT_EQ(lines[1], "information inspect_spare: inactive: keeps 0 bytes of WAL now, and all WAL from now on until used or dropped");
  // Far past what the server keeps anyway, it is critical well before the disk fills.
  config = configOf("threshold slots.retained_max_wal_size_share = 0.1%\n"
                    "threshold slots.retained_critical_max_wal_size_share = 0.2%\n");
  lines = linesOf(inspect::review(doc, config, "2026-12-17"), Id::Slots);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("critical inspect_kept: keeps ")) << lines[0];
}

// pg_basebackup at work shows in pg_stat_replication as state "backup": no
// standby falling behind. The standby beside it streams: no finding either.
TEST(InspectOnServer, ABaseBackupIsNoStandbyThatDoesNotStream) {
  testsupport::TempDir dir;
  pid_t pid = fork();
  if (pid == 0) {
    std::string port = testenv::fact("PGTEST_PORT"), target = dir / "copy";
    execl("/usr/lib/postgresql/15/bin/pg_basebackup", "pg_basebackup", "-h", "127.0.0.1", "-p", port.c_str(), "-U",
          "postgres", "-D", target.c_str(), "-X", "none", "--max-rate=32k", "--no-sync", "-c", "fast", nullptr);
    _exit(127);
  }
  pg::Conn c = superuserOn("postgres");
  bool backup = false;
  for (int i = 0; i < 100 && !backup; ++i) {
    auto state = c.query("select count(*) as n from pg_stat_replication where state = 'backup'");
    backup = state && state->rows[0].str("n") != "0";
    if (!backup) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  inspect::Document doc = snapshotOf(",");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(backup) << "pg_basebackup did not start";
  EXPECT_EQ(linesOf(inspect::review(doc), Id::ReplPrimary),
            (std::vector<std::string>{"information pg_basebackup.127.0.0.1/32: taking a base backup"}));
}

// The standby of a primary that commits nothing: lag_s counts the seconds
// since the last replayed commit. Information, worded for what it is; with
// the default threshold, right after a commit, no finding.
TEST(InspectOnServer, AnIdlePrimaryIsNoReplayLag) {
  pg::Conn primary = superuserOn("postgres");
  exec(primary, "create table if not exists inspect_tick (at timestamptz); insert into inspect_tick values (now())");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  inspect::Review fresh = inspect::review(snapshotOf(",", "PGTEST_STANDBY_PORT"));
  EXPECT_EQ(linesOf(fresh, Id::ReplStandby), std::vector<std::string>{});

  // Other tests may commit meanwhile, which resets the count: try a few times.
  inspect::Config config = configOf("threshold repl_standby.lag_seconds = 1s\n");
  std::vector<std::string> lines;
  for (int i = 0; i < 10 && lines.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    inspect::Document doc = snapshotOf(",", "PGTEST_STANDBY_PORT");
    lines = linesOf(inspect::review(doc, config, "2026-12-17"), Id::ReplStandby);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("information : no transaction replayed for ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" s: the primary committed nothing since, or replay is behind or paused")) << lines[0];
}

// Replay paused on the standby while the primary commits: the snapshot
// cannot tell that from an idle primary, so the note names both, and the
// fix, which runs on the standby, asks it which.
TEST(InspectOnServer, APausedReplayIsToldByTheStandbyItself) {
  pg::Conn standby = superuserOn("postgres", "PGTEST_STANDBY_PORT");
  exec(standby, "select pg_wal_replay_pause()");
  struct Resume {
    pg::Conn& c;
    ~Resume() { EXPECT_TRUE(c.exec("select pg_wal_replay_resume()")); }
  } resume{standby};
  pg::Conn primary = superuserOn("postgres");
  exec(primary, "create table if not exists inspect_tick (at timestamptz)");
  inspect::Config config = configOf("threshold repl_standby.lag_seconds = 1s\n");
  std::string script;
  for (int i = 0; i < 10 && script.empty(); ++i) {
    exec(primary, "insert into inspect_tick values (now())");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    inspect::Document doc = snapshotOf(",", "PGTEST_STANDBY_PORT");
    script = scriptOf(inspect::review(doc, config, "2026-12-17"), Id::ReplStandby);
  }
  ASSERT_NE(script.find("pg_is_wal_replay_paused()"), std::string::npos) << script;
  auto psql = runScript(script, "PGTEST_STANDBY_PORT");
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_NE(psql.out.find(" t      |"), std::string::npos) << psql.out;
}

// The sequences check joins schema and name with a point: "a.b.T_x_id_seq"
// is the sequence T_x_id_seq of schema "a.b" here, and a control sequence
// "b.T_x_id_seq" of schema a stands beside it. The fix takes the schema from
// the table the sequence feeds, and for a sequence that feeds no table asks
// the server which one it is; the control keeps its type.
TEST(InspectOnServer, SequenceNamesWithPointsAreNeverSplitByGuess) {
  ScratchDatabase db("inspect_points");
  db.run(R"(
create schema "a.b";
create table "a.b"."T" (x_id serial primary key);
select setval('"a.b"."T_x_id_seq"', 1500000000);
create schema a;
create sequence a."b.T_x_id_seq" as integer;
create schema "c.d";
create sequence "c.d"."e.f" as integer;
select setval('"c.d"."e.f"', 2000000000);
)");
  const inspect::Document d = snapshotOf(db.name());
  const inspect::Review r = inspect::review(d);
  const std::string script = scriptOf(r, Id::Sequences);
  auto psql = runScript(script);
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_NE(psql.out.find("\"c.d\".\"e.f\""), std::string::npos) << psql.out;
  pg::Conn c = superuserOn(db.name());
  auto types = c.query("select string_agg(schemaname || '|' || sequencename || '|' || data_type::text, ',' "
                       "order by schemaname) as t from pg_sequences");
  ASSERT_TRUE(types) << types.error().text();
  EXPECT_EQ(types->rows[0].str("t"), "a|b.T_x_id_seq|integer,a.b|T_x_id_seq|bigint,c.d|e.f|integer") << script;
}

// The sizing fixes are worked out from what the snapshot shows: work_mem
// from the RAM beside shared_buffers, shared by every connection (the
// ceiling where they would all fill the RAM is no value to set), and
// max_wal_size from how often checkpoints were requested against
// checkpoint_timeout. Both run in psql; work_mem's mends its finding, and
// shared_buffers, its control, stays as it was.
TEST(InspectOnServer, SizingFixesFitWhatTheSnapshotShows) {
  pg::Conn c = superuserOn("postgres");
  struct Reset {
    pg::Conn& c;
    ~Reset() {
      for (const char* sql : {"alter system reset work_mem", "alter system reset max_wal_size", "select pg_reload_conf()"}) {
        EXPECT_TRUE(c.exec(sql)) << sql;
      }
    }
  } reset{c};
  exec(c, "alter system set work_mem = '256MB'");
  exec(c, "select pg_reload_conf()");
  exec(c, "select pg_stat_reset_shared('bgwriter')");
  for (int i = 0; i < 12; ++i) exec(c, "checkpoint");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto take = [] {
    collect::CollectOptions o;
    o.config = testenv::primaryTcp();
    o.databases = ",";
    o.ramBytes = int64_t{4} << 30;
    auto s = collect::collect(o);
    if (!s) throw std::runtime_error(s.error().text());
    auto doc = inspect::parseSnapshot(snapshot::marshalJson(*s));
    if (!doc) throw std::runtime_error(doc.error().text());
    return std::move(*doc);
  };
  auto shown = [&](const char* setting) { return c.query(std::string("show ") + setting)->rows[0].str(setting); };
  const std::string sharedBuffers = shown("shared_buffers");

  const inspect::Document before = take();
  const inspect::Review r = inspect::review(before);
  std::string script;
  for (const inspect::Finding& f : r.findings) {
    if ((f.rule->id == Id::Settings && f.severity == inspect::Severity::Warning) || f.rule->id == Id::Checkpoints) {
      script += inspect::fixScript(f) + "\n";
    }
  }
  EXPECT_NE(script.find("requested checkpoints an hour since "), std::string::npos) << script;
  EXPECT_NE(script.find("max_wal_size needs more than 64GB (now 1.0 GB)"), std::string::npos) << script;
  EXPECT_NE(script.find("ALTER SYSTEM SET max_wal_size = '64GB';"), std::string::npos) << script;
  EXPECT_NE(script.find("ALTER SYSTEM SET work_mem = '"), std::string::npos) << script;
  auto psql = runScript(script);
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(shown("max_wal_size"), "64GB");
  EXPECT_EQ(shown("shared_buffers"), sharedBuffers);

  const inspect::Document after = take();
  for (const std::string& line : linesOf(inspect::review(after), Id::Settings)) {
    EXPECT_EQ(line.find("work_mem"), std::string::npos) << line;
  }
}

// Counters the snapshot holds, read for what they can tell: temporary files
// of a database whose statistics were never reset, counted from the
// server's start (the database beside it wrote none), and a statement slow
// a call among those with the most total time, its text whole in the fix,
// which psql runs as the comment it is.
TEST(InspectOnServer, CountersTellWhatTheyCan) {
  ScratchDatabase spill("inspect_spill");
  ScratchDatabase calm("inspect_calm");
  spill.run("set work_mem = '64kB'; select count(*) from (select g from generate_series(1, 200000) g order by g desc) s");
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 5; ++i) {
    sleepers.emplace_back([] {
      pg::Conn c = superuserOn(testenv::fact("PGTEST_FAULTS_DB"));
      for (int call = 0; call < 2; ++call) EXPECT_TRUE(c.query("select pg_sleep(0.8) as inspect_slow_call"));
    });
  }
  for (std::thread& t : sleepers) t.join();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // pg_stat_statements is read where it is installed: in faults.
  const inspect::Document d = snapshotOf(spill.name() + "," + calm.name() + "," + testenv::fact("PGTEST_FAULTS_DB"));
  inspect::Config config = configOf("threshold dbstats.temp_bytes_per_day = 1kB\n"
                                    "threshold top_queries.slow_call_seconds = 500ms\n");
  const inspect::Review r = inspect::review(d, config, "2026-12-17");
  std::vector<std::string> temp;
  for (const std::string& line : linesOf(r, Id::DbStats)) {
    bool ours = line.find(" inspect_spill: ") != std::string::npos || line.find(" inspect_calm: ") != std::string::npos;
    if (ours && line.find("of temporary files a day") != std::string::npos) temp.push_back(line);
  }
  ASSERT_EQ(temp.size(), 1u) << testing::PrintToString(temp);
  // The test server started minutes ago: a grade lower, and said so.
  EXPECT_TRUE(temp[0].starts_with("information inspect_spill: ")) << temp[0];
  EXPECT_NE(temp[0].find(" a day since the server started ("), std::string::npos) << temp[0];
  EXPECT_TRUE(temp[0].ends_with("; the server up for at most 1 hour")) << temp[0];

  std::string slow;
  for (const inspect::Finding& f : r.findings) {
    if (f.rule->id != Id::TopQueries || f.severity != inspect::Severity::Suggestion) continue;
    for (const inspect::FlaggedRow& row : f.rows) {
      if (row.table->text(row.row, "query").find("inspect_slow_call") != std::string::npos) slow = std::string(row.note()) + "\n" + std::string(row.fix());
    }
    auto psql = runScript(inspect::fixScript(f));
    EXPECT_EQ(psql.status, 0) << psql.err;
  }
  EXPECT_TRUE(slow.starts_with("0.8 s a call on average, over 10 calls\n")) << slow;
  EXPECT_NE(slow.find("-- select pg_sleep($1) as inspect_slow_call"), std::string::npos) << slow;
}

// The fixes for sessions and prepared transactions name them by pid and gid.
// The checks list only those older than minutes or an hour, so the rows are
// written here for real ones: each fix ends what it names, and the control
// session beside them carries on.
TEST(InspectOnServer, SessionFixesEndWhatTheyName) {
  ScratchDatabase db("inspect_sessions");
  auto pidOf = [](pg::Conn& c) { return c.query("select pg_backend_pid()::text as p")->rows[0].str("p"); };
  pg::Conn idle = superuserOn("postgres"), control = superuserOn("postgres"), busy = superuserOn("postgres");
  exec(idle, "begin");
  exec(control, "begin");
  const std::string idlePid = pidOf(idle), busyPid = pidOf(busy);
  const std::string gid = "inspect \"gid'";
  pg::Conn preparing = superuserOn(db.name());
  exec(preparing, "begin");
  exec(preparing, "create table t (id int)");
  exec(preparing, "prepare transaction " + inspect::quoteLiteral(gid));
  std::string cancelled;
  std::thread sleeper([&] {
    auto slept = busy.query("select pg_sleep(60)");
    cancelled = slept ? "not cancelled" : slept.error().text();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["idle_in_tx"] = inspecttest::ok({"pid", "user", "database", "application", "idle_for", "xact_age", "last_query"},
                                            {{idlePid, "postgres", "postgres", "", "00:10:00", "00:10:00", "begin"}});
  s.cluster["long_queries"] = inspecttest::ok({"pid", "user", "database", "application", "running_for", "waiting_on", "query"},
                                              {{busyPid, "postgres", "postgres", "", "00:06:00", "", "select pg_sleep(60)"}});
  s.cluster["prepared_xacts"] = inspecttest::ok({"gid", "owner", "database", "prepared", "age"},
                                                {{gid, "postgres", db.name(), "", "02:00:00"}});
  const inspect::Document d = inspecttest::parsed(s);
  const inspect::Review r = inspect::review(d);
  const std::string script = scriptOf(r, Id::IdleInTx) + scriptOf(r, Id::LongQueries) + scriptOf(r, Id::PreparedXacts);
  auto psql = runScript(script);
  sleeper.join();
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_NE(cancelled.find("canceling statement due to user request"), std::string::npos) << cancelled;
  EXPECT_FALSE(idle.query("select 1"));
  EXPECT_TRUE(control.query("select 1"));
  EXPECT_TRUE(busy.query("select 1"));
  auto prepared = control.query("select count(*)::text as n from pg_prepared_xacts");
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->rows[0].str("n"), "0");
}

// The server-wide fixes run in psql and mend what they name, each beside a
// control that stays: the settings the test server runs with for speed
// (fsync, full_page_writes, synchronous_commit off) set back, and put back
// at the end; CREATE on public revoked in one database and not in faults;
// an old hstore updated; an abandoned slot dropped, and the standby's slot
// kept.
TEST(InspectOnServer, ServerFixesRunAndMend) {
  ScratchDatabase db("inspect_mend");
  db.run("grant create on schema public to public; create extension hstore version '1.7'");
  pg::Conn c = superuserOn("postgres");
  exec(c, "select pg_create_physical_replication_slot('inspect_abandoned', true)");
  struct Reset {
    pg::Conn& c;
    ~Reset() {
      for (const char* sql : {"alter system reset fsync", "alter system reset full_page_writes",
                              "alter system reset synchronous_commit", "select pg_reload_conf()",
                              "select pg_drop_replication_slot(slot_name) from pg_replication_slots "
                              "where slot_name = 'inspect_abandoned'"}) {
        EXPECT_TRUE(c.exec(sql)) << sql;
      }
    }
  } reset{c};
  const std::vector<Id> checks = {Id::Settings, Id::PublicSchema, Id::ExtUpdates, Id::Slots};
  const inspect::Document before = snapshotOf(db.name());
  const inspect::Review r = inspect::review(before);
  std::string script;
  for (Id check : checks) {
    SCOPED_TRACE(checks::name(check));
    EXPECT_FALSE(linesOf(r, check).empty());
    script += scriptOf(r, check);
  }
  auto psql = runScript(script);
  ASSERT_EQ(psql.status, 0) << script << "\n" << psql.err;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const inspect::Document after = snapshotOf(db.name() + "," + testenv::fact("PGTEST_FAULTS_DB"));
  const inspect::Review mended = inspect::review(after);
  for (Id check : checks) {
    for (const std::string& line : linesOf(mended, check)) {
      bool control = line.starts_with("warning " + testenv::fact("PGTEST_FAULTS_DB") + ":") ||
                     line.starts_with("suggestion " + testenv::fact("PGTEST_FAULTS_DB") + ".hstore");
      EXPECT_TRUE(control) << line;
    }
  }
  EXPECT_FALSE(linesOf(mended, Id::PublicSchema).empty());
  auto slots = c.query("select string_agg(slot_name, ',') as s from pg_replication_slots");
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->rows[0].str("s").find("inspect_abandoned"), std::string::npos);
  EXPECT_FALSE(slots->rows[0].str("s").empty());
}

// A standby replays the primary's catalogue but counts its own scans,
// analyses and dead rows: those checks are judged on the primary alone (the
// primary of the same database has their findings), the catalogue's
// findings stand with their fixes left for the primary, and every script
// printed for the standby runs there.
TEST(InspectOnServer, AStandbyIsJudgedOnlyOnWhatItCanTell) {
  const std::string faults = testenv::fact("PGTEST_FAULTS_DB");
  const inspect::Document primary = snapshotOf(faults);
  const inspect::Review onPrimary = inspect::review(primary);
  const inspect::Document standby = snapshotOf(faults, "PGTEST_STANDBY_PORT");
  const inspect::Review onStandby = inspect::review(standby);
  for (Id check : {Id::NeverAnalyzed, Id::UnusedIndexes, Id::DeadTuples}) {
    SCOPED_TRACE(checks::name(check));
    EXPECT_FALSE(linesOf(onPrimary, check).empty());
    EXPECT_EQ(linesOf(onStandby, check), std::vector<std::string>{});
    EXPECT_EQ(std::count(onStandby.healthy.begin(), onStandby.healthy.end(), check), 0);
  }
  ASSERT_FALSE(onStandby.partlySeen.empty());
  EXPECT_EQ(onStandby.partlySeen[0].checks, (std::vector<Id>{Id::UnusedIndexes, Id::DeadTuples, Id::NeverAnalyzed}));
  EXPECT_TRUE(onStandby.partlySeen[0].why.starts_with("not judged on a standby")) << onStandby.partlySeen[0].why;

  std::string script;
  for (const inspect::Finding& f : onStandby.findings) {
    if (inspect::onStandby(f.rule->id) != inspect::OnStandby::Own) script += inspect::fixScript(f) + "\n";
  }
  for (Id check : {Id::AutovacOff, Id::FkNoIndex, Id::InvalidIndexes}) {
    EXPECT_FALSE(linesOf(onStandby, check).empty()) << checks::name(check);
  }
  EXPECT_NE(script.find("-- on the primary: this server is a standby"), std::string::npos) << script;
  auto psql = runScript(script, "PGTEST_STANDBY_PORT");
  EXPECT_EQ(psql.status, 0) << script << "\n" << psql.err;
  EXPECT_EQ(psql.err, "");
}

// pg_sequences shows a role the last value only of sequences it may use:
// read as pg_monitor, a sequence near its end is no finding, and the check
// is partly seen, never OK, naming the right it lacks; granted that right,
// the role sees it. A small table without a key is under the threshold:
// seen, and not "found nothing" either.
TEST(InspectOnServer, WhatTheRoleCannotReadIsNeverOk) {
  ScratchDatabase db("inspect_rights");
  db.run(R"(
create sequence near_end as integer;
select setval('near_end', 2040109465);
create sequence roomy as integer;
select setval('roomy', 10);
create table small_log (at timestamptz);
)");
  const std::string monitor = testenv::fact("PGTEST_MONITOR_USER");
  auto sequenceLines = [&](const char* user) {
    const inspect::Document d = snapshotOf(db.name(), "PGTEST_PORT", user);
    const inspect::Review r = inspect::review(d);
    bool healthy = std::count(r.healthy.begin(), r.healthy.end(), Id::Sequences) > 0;
    std::string partly;
    for (const inspect::PartlySeen& p : r.partlySeen) {
      if (std::count(p.checks.begin(), p.checks.end(), Id::Sequences) > 0) partly += p.why + "\n";
    }
    std::string under;
    for (const inspect::UnderThresholds& u : r.underThresholds) under += std::string(u.rule->name()) + ": " + u.note;
    EXPECT_EQ(under, "no_pk: 1 table without a primary key, under 10 MB (no_pk.min_bytes)");
    EXPECT_EQ(std::count(r.healthy.begin(), r.healthy.end(), Id::NoPk), 0);
    return std::tuple{linesOf(r, Id::Sequences), healthy, partly};
  };
  auto [asSuperuser, superuserHealthy, superuserPartly] = sequenceLines("PGTEST_SUPERUSER");
  EXPECT_EQ(asSuperuser,
            std::vector<std::string>{"critical inspect_rights.public.near_end: 95.0% of the sequence's range"});
  EXPECT_EQ(superuserPartly.find("neither SELECT nor USAGE"), std::string::npos) << superuserPartly;

  auto [asMonitor, monitorHealthy, monitorPartly] = sequenceLines("PGTEST_MONITOR_USER");
  EXPECT_EQ(asMonitor, std::vector<std::string>{});
  EXPECT_FALSE(monitorHealthy);
  EXPECT_NE(monitorPartly.find("neither SELECT nor USAGE"), std::string::npos) << monitorPartly;

  db.run("grant select on sequence near_end to " + inspect::quoteIdent(monitor));
  auto [granted, grantedHealthy, grantedPartly] = sequenceLines("PGTEST_MONITOR_USER");
  EXPECT_EQ(granted, asSuperuser);
}

// A database that refuses connections is not visited: the view lists it as
// such, with the reason, where the snapshot named it only in the wraparound
// rows; template0 and template1, in every cluster, are not listed.
TEST(InspectOnServer, DatabasesThatRefuseConnectionsAreListedAsNotVisited) {
  ScratchDatabase closed("inspect_closed");
  pg::Conn c = superuserOn("postgres");
  exec(c, "alter database inspect_closed allow_connections false");
  const inspect::Document d = snapshotOf("");
  const inspect::Review r = inspect::review(d);
  std::vector<std::string> notVisited;
  for (const inspect::Gap& g : r.gaps) {
    if (g.check.empty() && g.database && !g.failed) notVisited.push_back(std::string(*g.database) + ": " + g.message);
  }
  EXPECT_EQ(notVisited,
            std::vector<std::string>{"inspect_closed: datallowconn = false, a template, or not in -databases"});
}

// The test servers' pg_hba.conf (tests/env/hooks): a password line for
// 127.0.0.1 is no clear text on the network; one for a network is; a line
// after one that takes all its connections is never used; scram lines and
// the server's own trust lines for the tests are what they are.
TEST(InspectOnServer, ClientAuthenticationLinesOfTheServer) {
  inspect::Review r = inspect::review(snapshotOf(","));
  std::vector<std::string> lines = linesOf(r, Id::Hba);
  auto has = [&](const std::string& prefix, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix) && l.ends_with(end); });
  };
  EXPECT_TRUE(has("suggestion ", ": the server receives the password in clear text")) << testing::PrintToString(lines);
  EXPECT_TRUE(has("warning ", ": passwords travel in clear text over the network")) << testing::PrintToString(lines);
  EXPECT_TRUE(has("suggestion ", ": never used: line 4 takes every connection it matches")) << testing::PrintToString(lines);
  size_t clearTextOnNetwork = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.ends_with("passwords travel in clear text over the network");
  });
  EXPECT_EQ(clearTextOnNetwork, 1u) << testing::PrintToString(lines);
}

}  // namespace
