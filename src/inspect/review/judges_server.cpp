// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>

#include "base/quote.hpp"
#include "inspect/facts/snapshot_facts.hpp"
#include "inspect/review/judges.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/review/sql_text.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/review/versions.hpp"

namespace inspect::judges {
namespace {

using enum Severity;


double ratio(int64_t a, int64_t b) { return static_cast<double>(a) / static_cast<double>(b); }

// A setting whose value puts data or maintenance at risk, and its safe value.
struct RiskySetting {
  std::string_view name;
  std::string_view value;
  std::string_view safe;
  Severity severity;
  std::string_view note;
};

constexpr RiskySetting kRiskySettings[] = {
    // "Write Ahead Log: Settings" (fsync): turning it off "can result in
    // unrecoverable data corruption" after a crash.
    {"fsync", "off", "on", Critical, "a crash can leave the cluster corrupt"},
    // Same chapter (full_page_writes): without them a page torn by a crash
    // cannot be repaired from the WAL.
    {"full_page_writes", "off", "on", Critical, "a crash can leave torn pages that recovery cannot repair"},
    // "Routine Vacuuming: The Autovacuum Daemon": only anti-wraparound
    // vacuums still run when it is off.
    {"autovacuum", "off", "on", Warning, "dead rows and statistics are left to manual VACUUM and ANALYZE"},
    // "Run-time Statistics": autovacuum needs track_counts to find its work.
    {"track_counts", "off", "on", Warning, "autovacuum cannot see which tables need work"},
    // "Asynchronous Commit": the last commits may be lost, without corruption.
    {"synchronous_commit", "off", "on", Information, "the last commits before a crash can be lost (no corruption)"},
    // "Password Authentication": MD5 is deprecated in favour of SCRAM.
    {"password_encryption", "md5", "scram-sha-256", Suggestion, "new passwords are stored as MD5 hashes"},
};

// The RAM a setting's memory is measured against: shared_buffers and the
// sorts and hashes of every allowed connection.
void memorySettings(const Context& ctx, size_t row, std::string_view name,
                    Verdict& out) {
  int64_t ram = ctx.document().ramBytes;
  if (ram <= 0) return;
  auto shared = ctx.settingBytes("shared_buffers");
  if (name == "shared_buffers" && shared && *shared > 0) {
    double share = ratio(*shared, ram);
    if (share < ctx.threshold<Id::Settings>("shared_buffers_min_share") ||
        share > ctx.threshold<Id::Settings>("shared_buffers_max_share")) {
      add(out, row, Suggestion,
          formatBytes(*shared) + " is " + formatPercent(share) + " of the " + formatBytes(ram) +
              " of RAM; 25% is the usual start",
          alterSystem("shared_buffers", std::to_string(ram / 4 >> 20) + "MB", true));
    }
  }
  if (name != "work_mem") return;
  int64_t workMem = ctx.settingBytes("work_mem").value_or(kDefaultWorkMem);
  int64_t connections = ctx.settingInteger("max_connections").value_or(kDefaultMaxConnections);
  if (workMem <= 0 || connections <= 0) return;
  double total = static_cast<double>(shared.value_or(0)) + static_cast<double>(connections) * static_cast<double>(workMem);
  double limit = ctx.threshold<Id::Settings>("memory_share") * static_cast<double>(ram);
  if (total <= limit) return;
  // What each connection may take so that they all fit beside
  // shared_buffers is a ceiling, not a value to set: a statement may sort
  // and hash several times at once, in parallel workers too, and the OS
  // cache needs the rest. Established practice: a quarter of the RAM beside
  // shared_buffers, shared by all connections.
  double beside = static_cast<double>(ram) - static_cast<double>(shared.value_or(0));
  double ceiling = (limit - static_cast<double>(shared.value_or(0))) / static_cast<double>(connections);
  double proposed = beside / 4 / static_cast<double>(connections);
  std::string fix;
  if (proposed >= 64 * 1024 && proposed < static_cast<double>(workMem)) {
    fix = "-- a quarter of the RAM beside shared_buffers, shared by " + groupDigits(connections) +
          " connections; the ceiling where all of them\n-- would fill the RAM is " +
          formatBytes(static_cast<int64_t>(std::max(0.0, ceiling))) +
          ". Raise it for the statements that need more with SET work_mem.\n" +
          alterSystem("work_mem", std::to_string(static_cast<int64_t>(proposed) >> 10) + "kB");
  } else {
    fix = "-- lower max_connections (a restart), with a connection pooler in front";
  }
  add(out, row, Warning,
      "shared_buffers + " + plural(static_cast<size_t>(connections), "connection", "connections") + " \u00d7 " +
          formatBytes(workMem) +
          " work_mem come to " + formatBytes(static_cast<int64_t>(std::min(total, 9.0e18))) + ", more than the " +
          formatBytes(ram) + " of RAM",
      fix);
}

// "Routine Vacuuming: Preventing Transaction ID Wraparound Failures": IDs
// wrap after 2^31; autovacuum forces a freezing vacuum past
// autovacuum_(multixact_)freeze_max_age. The tiers lie in order between
// that setting and the horizon, whatever its value: a warning once that
// vacuum has had a fair chance and not kept up (half again beyond the
// setting, or a quarter of the way from it to the horizon, whichever comes
// first), critical at half the horizon, or halfway from the warning to the
// horizon where the warning lies beyond that.
constexpr int64_t kWraparoundHorizon = int64_t{1} << 31;

struct AgeTiers {
  int64_t warning;
  int64_t critical;
};

AgeTiers ageTiers(int64_t freezeMax) {
  int64_t f = std::clamp<int64_t>(freezeMax, 100'000, 2'000'000'000);
  int64_t warning = std::min(f + f / 2, f + (kWraparoundHorizon - f) / 4);
  int64_t critical = warning < kWraparoundHorizon / 2 ? kWraparoundHorizon / 2 : (warning + kWraparoundHorizon) / 2;
  return {warning, critical};
}

std::optional<Severity> ageSeverity(int64_t age, int64_t freezeMax) {
  AgeTiers tiers = ageTiers(freezeMax);
  if (age >= tiers.critical) return Critical;
  if (age > tiers.warning) return Warning;
  // "Preventing Transaction ID Wraparound Failures": past the freeze age the
  // forced vacuum is due; it is never nothing, though it is usually running.
  if (age > freezeMax) return Information;
  return std::nullopt;
}

// Every age judged is past the freeze age, where the forced vacuum is due,
// and the note says so whatever share of the way it is (a share that rounds
// to nothing is said as such).
std::string ageNote(std::string_view what, int64_t age, std::string_view freezeSetting, int64_t freezeMax) {
  double share = ratio(age, kWraparoundHorizon);
  return std::string(what) + " age " + groupDigits(age) + ", past " + std::string(freezeSetting) + " (" +
         groupDigits(freezeMax) + "), " + (share < 0.0005 ? std::string("under 0.1%") : formatPercent(share)) +
         " of the way to wraparound";
}


void settings(const Context& ctx, const Rows<Id::Settings>& t, Verdict& out) {
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view name = t.text(r, "name");
    for (const RiskySetting& s : kRiskySettings) {
      if (name == s.name && t.text(r, "setting") == s.value) {
        add(out, r, s.severity, std::string(s.note), alterSystem(s.name, s.safe));
      }
    }
    memorySettings(ctx, r, name, out);
  }
}

// PostgreSQL's versioning policy: a major version gets fixes for five
// years; "we always recommend that all users run the latest available
// minor release".
void serverVersion(const Context& ctx, const Rows<Id::ServerInfo>& t, Verdict& out) {
  const Meta& meta = ctx.document().meta;
  auto major = majorVersion(meta.versionNum);
  auto now = ctx.collectedAt();
  if (!major || !now || t.size() == 0) return;
  std::string today = dateOf(*now);
  std::string name = std::to_string(major->major);
  if (today > major->endOfLife) {
    add(out, 0, Warning,
        "PostgreSQL " + name + " reached its end of life on " + std::string(major->endOfLife) +
            ": no fixes any more, security fixes included");
  } else if (auto eol = parseTimestamp(major->endOfLife); eol && *eol - *now < 365 * kSecondsPerDay) {
    add(out, 0, Information, "PostgreSQL " + name + " is supported until " + std::string(major->endOfLife));
  }
  int64_t minor = meta.versionNum % 10000;
  if (minor < major->newestMinor) {
    add(out, 0, Suggestion,
        "runs " + name + "." + std::to_string(minor) + "; " + name + "." + std::to_string(major->newestMinor) +
            " is the newest minor release (as of " + std::string(kReleasesKnownAsOf) + ")");
  }
}

void archiver(const Context& ctx, const Rows<Id::Archiver>& t, Verdict& out) {
  // "Continuous Archiving and Point-in-Time Recovery": while archive_command
  // fails, pg_wal keeps every segment not yet archived.
  for (size_t r = 0; r < t.size(); ++r) {
    if (t.isTrue(r, "failing")) {
      add(out, r, Critical,
          "failing since " + std::string(t.text(r, "last_failed_time")) + " (WAL file " +
              std::string(t.text(r, "last_failed_wal")) + ")",
          "-- the server log has archive_command's error; once it works, failed_count stops growing");
      continue;
    }
    if (t.integer(r, "failed_count").value_or(0) > 0) {
      add(out, r, Information, "earlier failures, none since the last success");
    }
    auto archived = parseTimestamp(t.text(r, "last_archived_time"));
    auto now = ctx.collectedAt();
    if (!archived || !now || ctx.setting("archive_mode").value_or("off") == "off") continue;
    int64_t quiet = *now - *archived;
    if (quiet > ctx.threshold<Id::Archiver>("quiet_seconds")) {
      add(out, r, Information,
          "no WAL archived for " + plural(static_cast<size_t>(quiet / 3600), "hour", "hours") +
              ": an idle server archives nothing; otherwise check archive_command");
    }
  }
}

// The freeze of a database the collector did not visit: it visits those that
// accept connections and are no templates, and a script could no more
// \connect to another than it could (psql stops there, and the databases
// after it go unfrozen). What to do instead, as comments.
std::string freezeByHand(std::string_view database) {
  std::string why = "-- the database " + base::quote(database) +
                    " was not visited: it refuses connections (datallowconn = false, as\n"
                    "-- template0 does) or is a template. Autovacuum freezes it without a connection";
  auto connect = connectCommand(database);
  if (!connect) return why + ".";
  std::string name = quoteIdent(database);
  return why + "; to freeze it by hand,\n-- allow connections for the time it takes, as a superuser:\n" +
         commentedOut("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true;\n" + *connect +
                      "  -- then: VACUUM (FREEZE, VERBOSE);\nALTER DATABASE " + name + " ALLOW_CONNECTIONS false;");
}

void wraparound(const Context& ctx, const Rows<Id::Wraparound>& t, Verdict& out) {
  int64_t freezeMax = ctx.settingInteger("autovacuum_freeze_max_age").value_or(kDefaultFreezeMaxAge);
  int64_t multiMax = ctx.settingInteger("autovacuum_multixact_freeze_max_age").value_or(kDefaultMultixactFreezeMaxAge);
  // Where the run visited none, the snapshot does not tell which accept connections.
  const auto& databases = ctx.document().databases;
  auto reachable = [&](std::string_view name) {
    return databases.empty() || std::any_of(databases.begin(), databases.end(), [&](const DatabaseSection& db) {
             return db.name == name && !db.connectError;
           });
  };
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t xid = t.integer(r, "xid_age").value_or(0), mxid = t.integer(r, "mxid_age").value_or(0);
    auto xidSeverity = ageSeverity(xid, freezeMax), mxidSeverity = ageSeverity(mxid, multiMax);
    if (!xidSeverity && !mxidSeverity) continue;
    std::string note;
    if (xidSeverity) note = ageNote("transaction ID", xid, "autovacuum_freeze_max_age", freezeMax);
    if (mxidSeverity) {
      note += (note.empty() ? "" : "; ") + ageNote("multixact ID", mxid, "autovacuum_multixact_freeze_max_age", multiMax);
    }
    Severity s = std::min(xidSeverity.value_or(Information), mxidSeverity.value_or(Information));
    std::string_view database = t.text(r, "datname");
    if (const auto* holder = ctx.horizonHolder(database)) {
      note += "; " + holder->who + " keeps VACUUM from freezing past its start: end it first";
    }
    add(out, r, s, note,
        reachable(database)
            ? inDatabase(database, "VACUUM (FREEZE, VERBOSE);  -- the oldest tables first: ORDER BY age(relfrozenxid) in pg_class")
            : freezeByHand(database));
  }
}

// "WAL Configuration": a checkpoint is requested once the WAL since the last
// one reaches about max_wal_size / (1 + checkpoint_completion_target). So
// checkpoints requested every `interval` seconds on average write that much
// WAL in each interval, and for checkpoint_timeout to start them instead,
// max_wal_size must grow by checkpoint_timeout / interval. Requested
// checkpoints also count CHECKPOINT commands and base backups, which no
// setting changes: the proposal is worked out in the fix, to be checked
// against the server log (log_checkpoints) and the disk that pg_wal is on.
std::string maxWalSizeFix(const Context& ctx, int64_t timed, int64_t requested, std::string_view since) {
  auto maxWal = ctx.settingBytes("max_wal_size");
  auto timeout = ctx.settingInteger("checkpoint_timeout");
  auto from = parseTimestamp(since);
  auto now = ctx.collectedAt();
  // The snapshot's time is in whole seconds, the counters' start is not.
  if (!maxWal || *maxWal <= 0 || *maxWal >= (int64_t{1} << 50) || !timeout || *timeout <= 0 || !from || !now ||
      *now + 1 < *from) {
    return "-- the snapshot does not tell how often they came (the counters' start or checkpoint_timeout):\n"
           "-- with log_checkpoints on, the server log shows the WAL between checkpoints; set max_wal_size so\n"
           "-- that checkpoint_timeout starts most of them";
  }
  double elapsed = static_cast<double>(std::max<int64_t>(1, *now - *from));
  double interval = elapsed / (static_cast<double>(timed) + static_cast<double>(requested));
  // Six doublings at most at a time: a burst of CHECKPOINT commands would
  // ask for terabytes.
  constexpr double kMaxFactor = 64;
  double needed = static_cast<double>(*timeout) / interval;
  double factor = std::clamp(needed, 2.0, kMaxFactor);
  // Whole gigabytes past one, so that the figure reads as the estimate it is.
  double proposed = std::min(static_cast<double>(*maxWal) * factor, 0x1p50);
  int64_t mb = static_cast<int64_t>(std::ceil(proposed / (1 << 20)));
  std::string value = mb > 1024 ? std::to_string((mb + 1023) / 1024) + "GB" : std::to_string(mb) + "MB";
  char perHour[32];
  std::snprintf(perHour, sizeof perHour, "%.0f", static_cast<double>(requested) * 3600 / elapsed);
  char every[32];
  std::snprintf(every, sizeof every, "%.1f", interval);
  return "-- " + std::string(perHour) + " requested checkpoints an hour since " + std::string(since) +
         ", one checkpoint every " + every + " s:\n-- for checkpoint_timeout (" + groupDigits(*timeout) +
         " s) to start them, max_wal_size needs " + (needed > kMaxFactor ? "more than " : "about ") + value +
         " (now " + formatBytes(*maxWal) +
         "); pg_wal may\n-- hold that much, so check the disk first, and the server log (log_checkpoints): "
         "CHECKPOINT commands\n-- and base backups are requested checkpoints too, which no setting changes.\n" +
         alterSystem("max_wal_size", value);
}

void checkpoints(const Context& ctx, const Rows<Id::Checkpoints>& t, Verdict& out) {
  // "WAL Configuration": checkpoints should normally be started by
  // checkpoint_timeout; when most are requested, max_wal_size is too small.
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t timed = std::max<int64_t>(0, t.integer(r, "timed").value_or(0));
    int64_t requested = std::max<int64_t>(0, t.integer(r, "requested").value_or(0));
    double total = static_cast<double>(timed) + static_cast<double>(requested);
    if (total < ctx.threshold<Id::Checkpoints>("min_checkpoints") ||
        static_cast<double>(requested) <= ctx.threshold<Id::Checkpoints>("requested_share") * total) {
      continue;
    }
    add(out, r, Suggestion, groupDigits(requested) + " checkpoints were requested, " + groupDigits(timed) + " timed",
        maxWalSizeFix(ctx, timed, requested, t.text(r, "since")));
  }
}

void databaseStats(const Context& ctx, const Rows<Id::DbStats>& t, Verdict& out) {
  for (size_t r = 0; r < t.size(); ++r) {
    std::vector<Flag> found;
    int64_t hit = std::max<int64_t>(0, t.integer(r, "blks_hit").value_or(0));
    // In double: two counts near the int64 limit overflow their sum.
    double reads = static_cast<double>(hit) + static_cast<double>(std::max<int64_t>(0, t.integer(r, "blks_read").value_or(0)));
    double hitRatio = static_cast<double>(hit) / reads;
    if (reads >= ctx.threshold<Id::DbStats>("min_block_reads") && hitRatio < ctx.threshold<Id::DbStats>("hit_ratio")) {
      add(found, r, Suggestion, "cache hit ratio " + formatPercent(hitRatio));
    }
    int64_t commits = std::max<int64_t>(0, t.integer(r, "xact_commit").value_or(0));
    int64_t rollbacks = std::max<int64_t>(0, t.integer(r, "xact_rollback").value_or(0));
    double transactions = static_cast<double>(commits) + static_cast<double>(rollbacks);
    if (transactions >= ctx.threshold<Id::DbStats>("min_transactions") &&
        static_cast<double>(rollbacks) / transactions > ctx.threshold<Id::DbStats>("rollback_share")) {
      add(found, r, Suggestion,
          formatPercent(static_cast<double>(rollbacks) / transactions) + " of transactions rolled back (" +
              groupDigits(rollbacks) + ")");
    }
    // Counts become rates over the time since the statistics reset, or the
    // server's start where they were never reset; where the snapshot tells
    // neither, only the counts are shown.
    auto counted = ctx.countingTime(t.text(r, "datname"));
    double days = counted && counted->seconds > 0 ? static_cast<double>(counted->seconds) / kSecondsPerDay : 0;
    std::string since = counted && counted->sinceStart ? " since the server started" : "";
    int64_t deadlocks = std::max<int64_t>(0, t.integer(r, "deadlocks").value_or(0));
    if (deadlocks > 0 && days > 0 && static_cast<double>(deadlocks) / days >= ctx.threshold<Id::DbStats>("deadlocks_per_day")) {
      char perDay[32];
      std::snprintf(perDay, sizeof perDay, "%.1f", static_cast<double>(deadlocks) / days);
      add(found, r, Warning, plural(static_cast<size_t>(deadlocks), "deadlock", "deadlocks") + ", " + perDay + " a day" + since);
    } else if (deadlocks > 0) {
      add(found, r, Information, plural(static_cast<size_t>(deadlocks), "deadlock", "deadlocks") + " since the statistics reset");
    }
    int64_t temp = std::max<int64_t>(0, t.integer(r, "temp_bytes").value_or(0));
    if (days > 0 && static_cast<double>(temp) / days >= ctx.threshold<Id::DbStats>("temp_bytes_per_day")) {
      add(found, r, Suggestion,
          formatBytes(static_cast<int64_t>(static_cast<double>(temp) / days)) + " of temporary files a day" + since +
              " (" + plural(static_cast<size_t>(std::max<int64_t>(0, t.integer(r, "temp_files").value_or(0))), "file", "files") +
              ", " + formatBytes(temp) + ")",
          alterSystem("log_temp_files", "0") + "  -- logs each statement that spills");
    }
    // Young statistics, or counted only since a recent start: the grades
    // come down a step and the notes say why.
    std::optional<int64_t> young = ctx.youngStatisticsHours(t.text(r, "datname"));
    std::string_view youngWhat = "; statistics at most ", youngEnd = " old";
    if (counted && counted->sinceStart && counted->seconds < ctx.threshold<Id::DbStats>("statistics_min_age")) {
      young = (counted->seconds + 3599) / 3600;
      youngWhat = "; the server up for at most ";
      youngEnd = "";
    }
    for (Flag& f : found) {
      if (young && f.severity != Information) {
        f.severity = static_cast<Severity>(static_cast<int>(f.severity) + 1);
        f.note += std::string(youngWhat) + plural(static_cast<size_t>(*young), "hour", "hours") + std::string(youngEnd);
      }
      out.flag(std::move(f));
    }
  }
}

void connections(const Context& ctx, const Rows<Id::Connections>& t, Verdict& out) {
  // "Connections and Authentication": ordinary roles may use max_connections
  // less superuser_reserved_connections; the rest refuse new clients.
  for (size_t r = 0; r < t.size(); ++r) {
    auto total = t.integer(r, "total");
    auto usable = usableConnections(t.integer(r, "max_conn"), t.integer(r, "reserved"));
    if (!total || !usable) continue;
    double share = ratio(*total, *usable);
    if (share < ctx.threshold<Id::Connections>("warning_share")) continue;
    add(out, r, share >= ctx.threshold<Id::Connections>("critical_share") ? Critical : Warning,
        groupDigits(*total) + " of " + groupDigits(*usable) + " usable connections in use (" + formatPercent(share) + ")");
  }
}

void idleInTransaction(const Context&, const Rows<Id::IdleInTx>& t, Verdict& out) {
  // "Client Connection Defaults" (idle_in_transaction_session_timeout) and
  // "Routine Vacuuming": an open transaction pins its snapshot and locks.
  for (size_t r = 0; r < t.size(); ++r) {
    add(out, r, Warning, "transaction open for " + std::string(t.text(r, "xact_age")),
        "SELECT pg_terminate_backend(" + std::to_string(t.integer(r, "pid").value_or(0)) +
            ");  -- ends the session; its transaction is rolled back");
  }
}

void longQueries(const Context&, const Rows<Id::LongQueries>& t, Verdict& out) {
  // Established practice: an OLTP statement of minutes is worth a look;
  // reports and maintenance may run that long on purpose.
  for (size_t r = 0; r < t.size(); ++r) {
    // "Monitoring Database Activity" (wait_event_type Lock): it waits for a
    // lock another session holds, and is the victim rather than the cause.
    std::string_view waiting = t.text(r, "waiting_on");
    std::string note = "running for " + std::string(t.text(r, "running_for"));
    if (waiting.starts_with("Lock:")) {
      note += ", waiting for a lock (" + std::string(waiting) + "): pg_blocking_pids(" +
              std::to_string(t.integer(r, "pid").value_or(0)) + ") names who holds it";
    }
    add(out, r, Suggestion, note,
        "SELECT pg_cancel_backend(" + std::to_string(t.integer(r, "pid").value_or(0)) + ");  -- if it is a runaway");
  }
}

void preparedTransactions(const Context&, const Rows<Id::PreparedXacts>& t, Verdict& out) {
  // PREPARE TRANSACTION: left prepared for long, it interferes with VACUUM.
  for (size_t r = 0; r < t.size(); ++r) {
    std::string gid = quoteLiteral(t.text(r, "gid"));
    add(out, r, Warning, "prepared " + std::string(t.text(r, "age")) + " ago",
        inDatabase(t.text(r, "database"), "-- once its transaction manager agrees:\nROLLBACK PREPARED " + gid +
                                              ";  -- or COMMIT PREPARED " + gid + ";"));
  }
}

void topStatements(const Context& ctx, const Rows<Id::TopQueries>& t, Verdict& out) {
  // pg_stat_statements: the most total time is a fact to tune by, no fault
  // in itself; a statement slow each call is one to find and tune, and its
  // text as collected stands in the fix, whole, to find it by.
  double slowMs = ctx.threshold<Id::TopQueries>("slow_call_seconds") * 1000;
  for (size_t r = 0; r < t.size(); ++r) {
    auto mean = parseNumber(t.text(r, "mean_ms"));
    int64_t calls = t.integer(r, "calls").value_or(0);
    if (!mean || *mean < slowMs || static_cast<double>(calls) < ctx.threshold<Id::TopQueries>("slow_min_calls")) {
      add(out, r, Information, "");
      continue;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", *mean / 1000);
    add(out, r, Suggestion,
        std::string(seconds) + " s a call on average, over " + groupDigits(calls) + " calls",
        "-- the statement, as collected; read its plan with EXPLAIN (ANALYZE, BUFFERS):\n" +
            commentedOut(t.text(r, "query")));
  }
}

}  // namespace

std::span<const AreaJudge> serverJudges() {
  static constexpr AreaJudge kJudges[] = {
      judgeOf<Id::Settings, settings>(),
      judgeOf<Id::ServerInfo, serverVersion>(),
      judgeOf<Id::Archiver, archiver>(),
      judgeOf<Id::Wraparound, wraparound>(),
      judgeOf<Id::Checkpoints, checkpoints>(),
      judgeOf<Id::DbStats, databaseStats>(),
      judgeOf<Id::Connections, connections>(),
      judgeOf<Id::IdleInTx, idleInTransaction>(),
      judgeOf<Id::LongQueries, longQueries>(),
      judgeOf<Id::PreparedXacts, preparedTransactions>(),
      judgeOf<Id::TopQueries, topStatements>(),
  };
  return kJudges;
}

std::string alterSystem(std::string_view name, std::string_view value, bool needsRestart) {
  return "ALTER SYSTEM SET " + quoteIdent(name) + " = " + quoteLiteral(value) + ";" +
         (needsRestart ? "  -- takes effect at the next restart" : "");
}

}  // namespace inspect::judges
