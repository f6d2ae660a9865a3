// SPDX-License-Identifier: Apache-2.0
#include "inspect/rules.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

#include "inspect/check_rows.hpp"
#include "inspect/numbers.hpp"

namespace inspect {
namespace {

using enum Severity;
using checks::Id;

// Each threshold names its source: a title in quotes is a section of the
// PostgreSQL documentation; "established practice" marks a common
// operational rule of thumb where the documentation sets none.

// Defaults of the settings that thresholds depend on, for snapshots
// without the settings check.
constexpr int64_t kDefaultFreezeMaxAge = 200'000'000;
constexpr int64_t kDefaultMultixactFreezeMaxAge = 400'000'000;

void add(std::vector<Flag>& flags, size_t row, Severity s, std::string note) {
  flags.push_back({row, s, std::move(note)});
}

// Every row is a finding of the same weight: the check's query already
// selects only the rows worth reporting.
template <Severity S>
void everyRow(const Context&, const Table& t, std::vector<Flag>& flags) {
  for (size_t r = 0; r < t.rowCount(); ++r) add(flags, r, S, "");
}

// A judge that reads its rows through the catalogue's column names.
template <Id I, void (*J)(const Context&, const CheckRows<I>&, std::vector<Flag>&)>
void byColumns(const Context& ctx, const Table& t, std::vector<Flag>& flags) {
  J(ctx, CheckRows<I>(t), flags);
}

// A setting whose value puts data or maintenance at risk.
struct RiskySetting {
  std::string_view name;
  std::string_view value;
  Severity severity;
  std::string_view note;
};

constexpr RiskySetting kRiskySettings[] = {
    // "Write Ahead Log: Settings" (fsync): turning it off "can
    // result in unrecoverable data corruption" after a crash.
    {"fsync", "off", Critical, "a crash can leave the cluster corrupt"},
    // Same chapter (full_page_writes): without them a page torn by a crash
    // cannot be repaired from the WAL.
    {"full_page_writes", "off", Critical, "a crash can leave torn pages that recovery cannot repair"},
    // "Routine Vacuuming: The Autovacuum Daemon": only anti-wraparound
    // vacuums still run when it is off.
    {"autovacuum", "off", Warning, "dead rows and statistics are left to manual VACUUM and ANALYZE"},
    // "Run-time Statistics": autovacuum needs track_counts to find its work.
    {"track_counts", "off", Warning, "autovacuum cannot see which tables need work"},
    // "Asynchronous Commit": the last commits may be lost, without corruption.
    {"synchronous_commit", "off", Information, "the last commits before a crash can be lost (no corruption)"},
    // "Password Authentication": MD5 is deprecated in favour of SCRAM.
    {"password_encryption", "md5", Suggestion, "new passwords are stored as MD5 hashes"},
};

void judgeSettings(const Context& ctx, const CheckRows<Id::Settings>& t, std::vector<Flag>& flags) {
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view name = t.text(r, "name");
    for (const RiskySetting& s : kRiskySettings) {
      if (name == s.name && t.text(r, "setting") == s.value) add(flags, r, s.severity, std::string(s.note));
    }
    // "Resource Consumption: Memory" (shared_buffers): 25% of the RAM is a
    // reasonable start, and more than 40% is unlikely to work better.
    int64_t ram = ctx.document().ramBytes;
    if (name != "shared_buffers" || ram <= 0) continue;
    auto bytes = ctx.settingBytes("shared_buffers");
    if (!bytes || *bytes <= 0) continue;
    double share = static_cast<double>(*bytes) / static_cast<double>(ram);
    if (share < 0.10 || share > 0.40) {
      add(flags, r, Suggestion,
          formatBytes(*bytes) + " is " + formatPercent(share) + " of the " + formatBytes(ram) +
              " of RAM; 25% is the usual start");
    }
  }
}

void judgeArchiver(const Context&, const CheckRows<Id::Archiver>& t, std::vector<Flag>& flags) {
  // "Continuous Archiving and Point-in-Time Recovery": while archive_command
  // fails, pg_wal keeps every segment not yet archived.
  for (size_t r = 0; r < t.size(); ++r) {
    if (t.isTrue(r, "failing")) {
      add(flags, r, Critical,
          "failing since " + std::string(t.text(r, "last_failed_time")) + " (WAL file " +
              std::string(t.text(r, "last_failed_wal")) + ")");
    } else if (t.integer(r, "failed_count").value_or(0) > 0) {
      add(flags, r, Information, "earlier failures, none since the last success");
    }
  }
}

void judgeSlots(const Context& ctx, const CheckRows<Id::Slots>& t, std::vector<Flag>& flags) {
  int64_t freezeMax = ctx.settingInteger("autovacuum_freeze_max_age").value_or(kDefaultFreezeMaxAge);
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t xminAge = std::max(t.integer(r, "xmin_age").value_or(0), t.integer(r, "catalog_xmin_age").value_or(0));
    // "Replication Slots": a slot's xmin keeps vacuum from removing rows;
    // past autovacuum_freeze_max_age it drives the cluster to wraparound.
    if (xminAge > freezeMax) {
      add(flags, r, Critical, "holds back vacuum: xmin age " + groupDigits(xminAge));
    } else if (!t.isTrue(r, "active")) {
      // Same chapter: an unused slot keeps its WAL until pg_wal fills up.
      add(flags, r, Warning, "inactive, keeps " + formatBytes(t.integer(r, "retained_bytes").value_or(0)) + " of WAL");
    }
  }
}

void judgeStandby(const Context&, const CheckRows<Id::ReplStandby>& t, std::vector<Flag>& flags) {
  // Established practice: a replay lag of minutes is worth a look. The
  // figure is the age of the last replayed commit, so it also grows while
  // the primary is idle.
  constexpr int64_t kLagSeconds = 300;
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t lag = t.integer(r, "lag_s").value_or(0);
    if (lag > kLagSeconds) {
      add(flags, r, Warning, "last replayed commit " + groupDigits(lag) + " s ago (also grows while the primary is idle)");
    }
  }
}

void judgeSenders(const Context&, const CheckRows<Id::ReplPrimary>& t, std::vector<Flag>& flags) {
  // Established practice: a standby a gigabyte of WAL behind is falling behind.
  constexpr int64_t kLagBytes = int64_t{1} << 30;
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view state = t.text(r, "state");
    int64_t lag = t.integer(r, "lag_bytes").value_or(0);
    if (state != "streaming") {
      add(flags, r, Warning, "not streaming: " + std::string(state));
    } else if (lag >= kLagBytes) {
      add(flags, r, Warning, formatBytes(lag) + " of WAL behind");
    }
  }
}

// "Routine Vacuuming: Preventing Transaction ID Wraparound Failures":
// transaction and multixact IDs wrap after 2^31; autovacuum forces a
// freezing vacuum once the age passes autovacuum_(multixact_)freeze_max_age.
// Half again beyond that age, that vacuum is not keeping up (warning); at
// half the horizon, the server is halfway to refusing writes (critical).
constexpr int64_t kWraparoundHorizon = int64_t{1} << 31;

std::optional<Flag> judgeAge(size_t row, int64_t age, int64_t freezeMax, std::string_view what) {
  Severity s;
  if (age >= kWraparoundHorizon / 2) {
    s = Critical;
  } else if (static_cast<double>(age) > 1.5 * static_cast<double>(freezeMax)) {
    s = Warning;
  } else {
    return std::nullopt;
  }
  return Flag{row, s,
              std::string(what) + " age " + groupDigits(age) + ", " +
                  formatPercent(static_cast<double>(age) / static_cast<double>(kWraparoundHorizon)) +
                  " of the way to wraparound"};
}

void judgeWraparound(const Context& ctx, const CheckRows<Id::Wraparound>& t, std::vector<Flag>& flags) {
  int64_t freezeMax = ctx.settingInteger("autovacuum_freeze_max_age").value_or(kDefaultFreezeMaxAge);
  int64_t multiMax =
      ctx.settingInteger("autovacuum_multixact_freeze_max_age").value_or(kDefaultMultixactFreezeMaxAge);
  for (size_t r = 0; r < t.size(); ++r) {
    auto xid = judgeAge(r, t.integer(r, "xid_age").value_or(0), freezeMax, "transaction ID");
    auto mxid = judgeAge(r, t.integer(r, "mxid_age").value_or(0), multiMax, "multixact ID");
    if (xid && mxid) {
      xid->severity = std::min(xid->severity, mxid->severity);
      xid->note += "; " + mxid->note;
    }
    if (xid || mxid) flags.push_back(std::move(xid ? *xid : *mxid));
  }
}

void judgeCheckpoints(const Context&, const CheckRows<Id::Checkpoints>& t, std::vector<Flag>& flags) {
  // "WAL Configuration": checkpoints should normally be started by
  // checkpoint_timeout; when most are requested, max_wal_size is too small.
  constexpr int64_t kEnough = 10;  // fewer say little
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t timed = t.integer(r, "timed").value_or(0);
    int64_t requested = t.integer(r, "requested").value_or(0);
    if (requested > timed && timed >= 0 && requested >= kEnough) {
      add(flags, r, Suggestion,
          groupDigits(requested) + " checkpoints were requested, " + groupDigits(timed) + " timed");
    }
  }
}

void judgeDatabaseStats(const Context&, const CheckRows<Id::DbStats>& t, std::vector<Flag>& flags) {
  // Established practice: an OLTP database serves well over 90% of its block
  // reads from shared buffers; judged only once it has done real work.
  constexpr double kHitRatio = 0.90;
  constexpr int64_t kEnoughReads = 100'000;
  for (size_t r = 0; r < t.size(); ++r) {
    double hit = static_cast<double>(t.integer(r, "blks_hit").value_or(0));
    double reads = hit + static_cast<double>(t.integer(r, "blks_read").value_or(0));
    int64_t deadlocks = t.integer(r, "deadlocks").value_or(0);
    double ratio = reads > 0 ? hit / reads : 1;
    if (reads >= kEnoughReads && ratio < kHitRatio) {
      add(flags, r, Suggestion,
          "cache hit ratio " + formatPercent(ratio) +
              (deadlocks > 0 ? "; " + groupDigits(deadlocks) + " deadlocks" : std::string()));
    } else if (deadlocks > 0) {
      // "Explicit Locking: Deadlocks": each one cancelled a transaction.
      add(flags, r, Information, groupDigits(deadlocks) + " deadlocks since the statistics reset");
    }
  }
}

void judgeConnections(const Context&, const CheckRows<Id::Connections>& t, std::vector<Flag>& flags) {
  // "Connections and Authentication": ordinary roles may use max_connections
  // less superuser_reserved_connections; the rest refuse new clients.
  // Established practice: act at three quarters, alarm at nine tenths.
  for (size_t r = 0; r < t.size(); ++r) {
    auto total = t.integer(r, "total");
    auto max = t.integer(r, "max_conn");
    auto reserved = t.integer(r, "reserved");
    if (!total || !max || !reserved || *reserved < 0 || *reserved >= *max) continue;
    int64_t usable = *max - *reserved;
    double share = static_cast<double>(*total) / static_cast<double>(usable);
    if (share < 0.75) continue;
    add(flags, r, share >= 0.90 ? Critical : Warning,
        groupDigits(*total) + " of " + groupDigits(usable) + " usable connections in use (" + formatPercent(share) +
            ")");
  }
}

void judgeIdleInTransaction(const Context&, const CheckRows<Id::IdleInTx>& t, std::vector<Flag>& flags) {
  // "Client Connection Defaults" (idle_in_transaction_session_timeout) and
  // "Routine Vacuuming": an open transaction pins its snapshot and locks.
  for (size_t r = 0; r < t.size(); ++r) {
    add(flags, r, Warning, "transaction open for " + std::string(t.text(r, "xact_age")));
  }
}

void judgeLongQueries(const Context&, const CheckRows<Id::LongQueries>& t, std::vector<Flag>& flags) {
  // Established practice: an OLTP statement of minutes is worth a look;
  // reports and maintenance may run that long on purpose.
  for (size_t r = 0; r < t.size(); ++r) {
    add(flags, r, Suggestion, "running for " + std::string(t.text(r, "running_for")));
  }
}

// "address/prefix" for an address and a contiguous netmask, as pg_hba.conf
// is usually written; the mask as it is otherwise.
std::string addressText(std::string_view address, std::string_view netmask) {
  if (address.empty()) return "any address";
  std::string out(address);
  if (netmask.empty()) return out;
  unsigned char mask[16];
  int family = netmask.find(':') == std::string_view::npos ? AF_INET : AF_INET6;
  size_t bytes = family == AF_INET ? 4 : 16;
  std::string m(netmask);
  if (::inet_pton(family, m.c_str(), mask) != 1) return out + "/" + m;
  int prefix = 0;
  bool ended = false;
  for (size_t i = 0; i < bytes * 8; ++i) {
    bool one = (mask[i / 8] >> (7 - i % 8)) & 1;
    if (one && ended) return out + "/" + m;  // not contiguous
    if (one) ++prefix;
    ended = ended || !one;
  }
  return out + "/" + std::to_string(prefix);
}

// Connections from these come from the server's own machine.
bool loopback(std::string_view address) {
  return address.starts_with("127.") || address == "::1" || address == "samehost";
}

void judgeHba(const Context&, const CheckRows<Id::Hba>& t, std::vector<Flag>& flags) {
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view type = t.text(r, "type");
    std::string_view method = t.text(r, "auth_method");
    std::string_view error = t.text(r, "error");
    std::string_view address = t.text(r, "address");
    if (!error.empty()) {
      add(flags, r, Warning, "the server rejected this line: " + std::string(error));
    } else if (method == "trust") {
      // "Trust Authentication": whoever reaches the server may connect as
      // any role the line lists; over the network that is anyone there.
      if (type == "local" || loopback(address)) {
        add(flags, r, Warning, "every user of the server's machine may connect without a password");
      } else {
        add(flags, r, Critical,
            "anyone from " + addressText(address, t.text(r, "netmask")) + " may connect without a password");
      }
    } else if (method == "password") {
      // "Password Authentication": the password travels in clear text.
      add(flags, r, type == "hostssl" ? Suggestion : Warning,
          type == "hostssl" ? "the server receives the password in clear text" : "passwords travel in clear text");
    } else if (method == "md5") {
      // Same chapter: MD5 is deprecated; scram-sha-256 is the secure method.
      add(flags, r, Suggestion, "md5 is deprecated; use scram-sha-256");
    }
  }
}

void judgeMd5Roles(const Context&, const CheckRows<Id::Md5Roles>& t, std::vector<Flag>& flags) {
  // "Password Authentication": an MD5 hash is weaker than a SCRAM verifier
  // and is deprecated.
  for (size_t r = 0; r < t.size(); ++r) {
    add(flags, r, Warning, t.isTrue(r, "superuser") ? "a superuser" : "");
  }
}

void judgeSuperusers(const Context&, const CheckRows<Id::Superusers>& t, std::vector<Flag>& flags) {
  // Established practice: one administrative superuser, narrower roles for
  // everything else ("Predefined Roles").
  if (t.size() <= 1) return;
  for (size_t r = 0; r < t.size(); ++r) add(flags, r, Information, "");
}

void judgePublicSchema(const Context&, const CheckRows<Id::PublicSchema>& t, std::vector<Flag>& flags) {
  // "Schemas: Usage Patterns": revoke CREATE on public from PUBLIC (the
  // default since PostgreSQL 15).
  for (size_t r = 0; r < t.size(); ++r) {
    if (t.isTrue(r, "open")) add(flags, r, Warning, "");
  }
}

// The largest value a column of this type holds, for a sequence that feeds it.
std::optional<int64_t> columnLimit(std::string_view type) {
  if (type == "smallint") return 32767;
  if (type == "integer") return 2147483647;
  if (type == "bigint") return INT64_MAX;
  return std::nullopt;
}

void judgeSequences(const Context&, const CheckRows<Id::Sequences>& t, std::vector<Flag>& flags) {
  // Established practice: plan the change to bigint at half the range, do
  // it before four fifths (the rewrite of a large table takes long).
  for (size_t r = 0; r < t.size(); ++r) {
    auto last = t.integer(r, "last_value");
    auto max = t.integer(r, "max_value");
    if (!last || !max || *max <= 0) continue;
    // The column's type is the limit when it ends before the sequence does.
    std::string_view type = t.text(r, "column_type");
    auto column = columnLimit(type);
    bool byColumn = column && *column <= *max;
    double share = static_cast<double>(*last) / static_cast<double>(byColumn ? *column : *max);
    Severity s = share >= 0.80 ? Critical : share >= 0.50 ? Warning : Suggestion;
    add(flags, r, s,
        formatPercent(share) + " of the " + (byColumn ? std::string(type) + " column's range" : "sequence's range"));
  }
}

void judgeDeadRows(const Context&, const CheckRows<Id::DeadTuples>& t, std::vector<Flag>& flags) {
  // "Routine Vacuuming" (autovacuum_vacuum_scale_factor 0.2): autovacuum
  // should have run at a fifth; at half the table it is far behind.
  for (size_t r = 0; r < t.size(); ++r) {
    double pct = parseNumber(t.text(r, "dead_pct")).value_or(0);
    add(flags, r, pct >= 50 ? Warning : Suggestion, "");
  }
}

// Where a check's query already selects only rows worth reporting, the rule
// takes every row at one severity; the comment names its source.
constexpr CheckRule kRules[] = {
    {Id::Settings, "Settings that put data or maintenance at risk",
     "A few settings trade crash safety or routine maintenance for speed; set by mistake, they cost data or slow the "
     "server down.",
     "Set them back in postgresql.conf or with ALTER SYSTEM, then reload (or restart, where the setting needs it).",
     byColumns<Id::Settings, judgeSettings>},
    {Id::ServerInfo, "Server", "", "", nullptr},
    {Id::Archiver, "WAL archiving",
     "While archive_command fails, WAL piles up in pg_wal until the disk is full, and point-in-time recovery has a gap.",
     "Read the server log for the archive_command error, fix the archive, and watch failed_count stop growing.",
     byColumns<Id::Archiver, judgeArchiver>},
    {Id::Slots, "Replication slots that hold back WAL or vacuum",
     "A slot keeps all WAL its consumer has not confirmed and the rows its xmin still needs; an abandoned slot fills "
     "pg_wal and blocks vacuum.",
     "Reconnect the consumer, or drop a slot nobody uses with pg_drop_replication_slot(); max_slot_wal_keep_size caps "
     "what a slot may keep.",
     byColumns<Id::Slots, judgeSlots>},
    {Id::ReplStandby, "Standby replay lag",
     "A standby that lags serves stale reads and loses more on a failover.",
     "Check the network, the standby's I/O, and standby queries that conflict with replay "
     "(max_standby_streaming_delay).",
     byColumns<Id::ReplStandby, judgeStandby>},
    {Id::ReplPrimary, "Standbys that lag or do not stream",
     "A standby that is not streaming, or far behind, is not ready to take over and may make the primary keep WAL.",
     "Check the standby's log and its connection to the primary; a standby far behind needs I/O or network capacity.",
     byColumns<Id::ReplPrimary, judgeSenders>},
    {Id::Wraparound, "Transaction ID wraparound",
     "When a database's oldest unfrozen transaction ID nears 2^31 transactions of age, PostgreSQL stops accepting "
     "writes to prevent wraparound.",
     "VACUUM (FREEZE) the oldest tables (by age(relfrozenxid)) and remove what blocks vacuum: long or prepared "
     "transactions, stale replication slots.",
     byColumns<Id::Wraparound, judgeWraparound>},
    {Id::Checkpoints, "Checkpoints forced by WAL volume",
     "Checkpoints that WAL volume forces come too often: more writes, and more full-page images in the WAL.",
     "Raise max_wal_size so that checkpoint_timeout starts most checkpoints.", byColumns<Id::Checkpoints, judgeCheckpoints>},
    {Id::DbStats, "Database statistics",
     "A low cache hit ratio sends reads to disk; each deadlock cancelled a transaction.",
     "Give shared_buffers more memory or tune the statements that read the most; take locks in one order in the "
     "application.",
     byColumns<Id::DbStats, judgeDatabaseStats>},
    {Id::Connections, "Connections near the limit",
     "When all connection slots are taken, new clients are refused; only superusers may use the reserved ones.",
     "Put a connection pooler in front, end idle sessions, or raise max_connections (a restart) with memory in mind.",
     byColumns<Id::Connections, judgeConnections>},
    {Id::IdleInTx, "Sessions idle in a transaction",
     "An open transaction holds its locks and keeps vacuum from removing rows that died after it began.",
     "Make the application commit or roll back; idle_in_transaction_session_timeout ends such sessions.",
     byColumns<Id::IdleInTx, judgeIdleInTransaction>},
    {Id::LongQueries, "Statements running for more than 5 minutes",
     "Long statements hold locks and an old snapshot that keeps vacuum from cleaning up.",
     "Check whether they are expected; cancel runaway ones with pg_cancel_backend() and set statement_timeout for "
     "their roles.",
     byColumns<Id::LongQueries, judgeLongQueries>},
    {Id::PreparedXacts, "Prepared transactions older than an hour",
     "A forgotten prepared transaction holds its locks and blocks vacuum until it is committed or rolled back, even "
     "across restarts.",
     "Ask the transaction manager that prepared it, then COMMIT PREPARED or ROLLBACK PREPARED it by its gid.",
     everyRow<Warning>},  // PREPARE TRANSACTION: left prepared for long, it interferes with VACUUM
    {Id::Hba, "Client authentication rules (pg_hba.conf)",
     "trust lets anyone who reaches the server in as any role without a password; password sends it in clear text; "
     "md5 is deprecated.",
     "Use scram-sha-256 (peer for local connections), reload, and fix the lines the server rejected.", byColumns<Id::Hba, judgeHba>},
    {Id::Md5Roles, "Roles with MD5 password hashes",
     "An MD5 hash is weaker than a SCRAM verifier and is enough to log in wherever md5 authentication is allowed.",
     "Set password_encryption = 'scram-sha-256' and have each of these roles set its password again.",
     byColumns<Id::Md5Roles, judgeMd5Roles>},
    {Id::Superusers, "Roles that can log in as superuser",
     "Every login superuser can do anything, including reading files and running programs as the server's OS user.",
     "Keep one for administration; give people and applications narrower roles (pg_monitor, ownership, grants).",
     byColumns<Id::Superusers, judgeSuperusers>},
    {Id::TopQueries, "Statements with the most total time",
     "A few statements usually do most of the server's work; tuning them pays off most.",
     "Read their plans with EXPLAIN (ANALYZE, BUFFERS) and look for the indexes they could use.",
     everyRow<Information>},  // pg_stat_statements: facts to tune by, no fault in themselves
    {Id::PgssSchema, "pg_stat_statements", "", "", nullptr},
    {Id::PublicSchema, "Everyone may create objects in schema public",
     "Any role can create objects in public, such as functions that shadow the ones other roles call.",
     "REVOKE CREATE ON SCHEMA public FROM PUBLIC (the default since PostgreSQL 15).", byColumns<Id::PublicSchema, judgePublicSchema>},
    {Id::InvalidIndexes, "Invalid indexes",
     "An index left invalid by a failed CREATE INDEX CONCURRENTLY is never read but still slows every write.",
     "Rebuild it with REINDEX INDEX CONCURRENTLY, or drop it with DROP INDEX CONCURRENTLY.",
     everyRow<Warning>},  // CREATE INDEX, "Building Indexes Concurrently": an invalid index still takes updates
    {Id::DuplicateIndexes, "Duplicate indexes",
     "Indexes with the same columns, operator classes and predicate do one job twice: double the writes and the "
     "space.",
     "Keep one index of each group and drop the others (mind those that back a constraint).",
     everyRow<Suggestion>},  // established practice: a duplicate costs, but breaks nothing
    {Id::UnusedIndexes, "Unused indexes",
     "An index without a single scan since the statistics reset only costs writes, space and vacuum time.",
     "Confirm over a full business cycle and on the standbys, then DROP INDEX CONCURRENTLY.",
     everyRow<Suggestion>},  // "The Cumulative Statistics System" (idx_scan); usage on standbys is not counted here
    {Id::FkNoIndex, "Foreign keys without an index",
     "Without an index on the referencing columns, each delete or key update in the referenced table scans this "
     "table.",
     "CREATE INDEX CONCURRENTLY on the foreign key's columns.",
     everyRow<Suggestion>},  // "Constraints: Foreign Keys": indexing the referencing columns is often a good idea
    {Id::SeqScans, "Large tables read by sequential scans",
     "Each full scan reads the whole large table where an index would fetch only the rows needed.",
     "Find the statements behind them (top statements) and add the index their filters need.",
     everyRow<Suggestion>},  // established practice: often right for large tables, sometimes intended
    {Id::NoPk, "Tables without a primary key",
     "Rows without a key cannot be told apart: logical replication cannot replicate updates and deletes, and "
     "duplicates creep in.",
     "Add a primary key (or a unique index and REPLICA IDENTITY USING INDEX).",
     everyRow<Suggestion>},  // "Logical Replication: Publication": updates and deletes need a replica identity
    {Id::Sequences, "Sequences running out of values",
     "When a sequence, or the column it feeds, reaches its maximum, every insert fails.",
     "Move the column and the sequence to bigint (ALTER TABLE … ALTER COLUMN … TYPE bigint) well before then.",
     byColumns<Id::Sequences, judgeSequences>},
    {Id::DeadTuples, "Tables with many dead rows",
     "Dead rows take space and slow scans; autovacuum should have removed them once they were a fifth of the table.",
     "VACUUM the table and find what holds autovacuum back: long transactions, autovacuum switched off, too few "
     "workers.",
     byColumns<Id::DeadTuples, judgeDeadRows>},
    {Id::NeverAnalyzed, "Tables never analysed",
     "Without statistics the planner guesses row counts and picks bad plans.",
     "ANALYZE these tables and make sure autovacuum reaches them.",
     everyRow<Warning>},  // "Routine Vacuuming: Updating Planner Statistics"
    {Id::AutovacOff, "Tables with autovacuum switched off",
     "These tables bloat with dead rows, lose their statistics, and rely on anti-wraparound vacuums alone.",
     "ALTER TABLE … RESET (autovacuum_enabled), or vacuum and analyse them on a schedule.",
     everyRow<Warning>},  // "Routine Vacuuming: The Autovacuum Daemon" and the autovacuum_enabled storage parameter
    {Id::ExtUpdates, "Extensions with a newer version available",
     "The database uses an older version of the extension's objects than the server offers: fixes are left out.",
     "ALTER EXTENSION … UPDATE in each database, after reading the extension's release notes.",
     everyRow<Suggestion>},  // ALTER EXTENSION: the new version's scripts are installed, not yet applied
    {Id::InvDb, "Database", "", "", nullptr},
    {Id::InvExt, "Extensions", "", "", nullptr},
    {Id::InvTables, "Largest tables", "", "", nullptr},
};
static_assert(checks::coversEveryCheck(kRules), "every check of the catalogue needs its rule here, in catalogue order");

}  // namespace

std::string_view severityName(Severity s) {
  static constexpr std::string_view kNames[] = {"critical", "warning", "suggestion", "information"};
  return kNames[static_cast<size_t>(s)];
}

std::span<const CheckRule> checkRules() { return kRules; }

const CheckRule& ruleOf(checks::Id check) { return kRules[static_cast<size_t>(check)]; }

}  // namespace inspect
