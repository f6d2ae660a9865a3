// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "base/number.hpp"
#include "inspect/review/judges.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/review/sql_text.hpp"

namespace inspect::judges {
namespace {

using enum Severity;

// The WAL a slot may keep before it costs anything beyond what the server
// keeps anyway, and the note that says how far beyond it the slot is.
struct Retention {
  Severity severity;
  std::string note;
};

std::optional<Retention> retention(const Context& ctx, int64_t retained) {
  // "Replication Slots": a slot keeps WAL until its consumer has it;
  // max_slot_wal_keep_size (PostgreSQL 13) caps that, and a slot past it is
  // lost. Without a cap nothing stops pg_wal from filling the disk.
  auto keep = ctx.settingBytes("max_slot_wal_keep_size");
  if (keep && *keep >= 0) {
    if (static_cast<double>(retained) < ctx.threshold<Id::Slots>("retained_keep_size_share") * static_cast<double>(*keep)) {
      return std::nullopt;
    }
    return Retention{Warning, "keeps " + formatBytes(retained) + " of WAL, " +
                                  formatPercent(static_cast<double>(retained) / static_cast<double>(std::max<int64_t>(*keep, 1))) +
                                  " of max_slot_wal_keep_size (" + formatBytes(*keep) + "): beyond it the slot is lost"};
  }
  // The server keeps max_wal_size between checkpoints, and wal_keep_size
  // (PostgreSQL 13) for standbys without slots, whatever the slots do.
  int64_t baseline = std::max(ctx.settingBytes("max_wal_size").value_or(kDefaultMaxWalSize),
                              ctx.settingBytes("wal_keep_size").value_or(0));
  double times = static_cast<double>(retained) / static_cast<double>(std::max<int64_t>(baseline, 1));
  if (times < ctx.threshold<Id::Slots>("retained_max_wal_size_share")) return std::nullopt;
  char multiple[32];
  std::snprintf(multiple, sizeof multiple, "%.1f", std::min(times, 1e9));
  return Retention{times >= ctx.threshold<Id::Slots>("retained_critical_max_wal_size_share") ? Critical : Warning,
                   "keeps " + formatBytes(retained) + " of WAL, " + multiple + " \u00d7 what the server keeps anyway (" +
                       formatBytes(baseline) + "), with no limit (max_slot_wal_keep_size): pg_wal grows until its "
                       "disk is full"};
}


void slots(const Context& ctx, const Rows<Id::Slots>& t, Verdict& out) {
  int64_t freezeMax = ctx.settingInteger("autovacuum_freeze_max_age").value_or(kDefaultFreezeMaxAge);
  for (size_t r = 0; r < t.size(); ++r) {
    // The older of the slot's two horizons, named as the server names it: a
    // logical slot holds back the catalog (catalog_xmin), a physical one
    // with hot_standby_feedback every table (xmin).
    auto xminAge = t.integer(r, "xmin_age"), catalogAge = t.integer(r, "catalog_xmin_age");
    bool byCatalog = catalogAge && (!xminAge || *catalogAge > *xminAge);
    int64_t xmin = (byCatalog ? catalogAge : xminAge).value_or(0);
    std::string horizon = byCatalog ? "catalog_xmin age " : "xmin age ";
    auto retainedBytes = t.integer(r, "retained_bytes");
    int64_t retained = retainedBytes.value_or(0);
    bool active = t.isTrue(r, "active");
    std::string drop = active ? "" : "SELECT pg_drop_replication_slot(" + quoteLiteral(t.text(r, "slot_name")) +
                                          ");  -- only if its consumer is gone for good";
    std::vector<std::string> notes;
    Severity s = Information;
    // Same chapter: a slot's xmin keeps vacuum from removing rows; past
    // autovacuum_freeze_max_age it drives the cluster towards wraparound.
    if (xmin > freezeMax) {
      s = Critical;
      notes.push_back("holds back vacuum: " + horizon + groupDigits(xmin) + ", past autovacuum_freeze_max_age");
    } else if (static_cast<double>(xmin) > ctx.threshold<Id::Slots>("xmin_freeze_share") * static_cast<double>(freezeMax)) {
      s = Warning;
      notes.push_back("holds back vacuum: " + horizon + groupDigits(xmin));
    }
    if (auto kept = retention(ctx, retained)) {
      s = std::min(s, kept->severity);
      notes.push_back(kept->note);
    }
    if (notes.empty() && !active && !retainedBytes) {
      // No restart_lsn: the slot was never used, and keeps nothing yet.
      notes.push_back("inactive and never used: keeps no WAL yet, and all WAL from its first use until dropped");
    } else if (notes.empty() && !active) {
      notes.push_back("inactive: keeps " + formatBytes(retained) + " of WAL now, and all WAL from now on until used or dropped");
    } else if (!notes.empty() && !active) {
      notes.push_back("inactive");
    }
    if (notes.empty()) continue;
    std::string note;
    for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
    add(out, r, s, note, drop);
  }
}

// What the standby itself says of its replay, read-only: whether it is
// paused, and how far what it received is ahead of what it replayed.
constexpr std::string_view kAskTheStandby =
    "SELECT pg_is_wal_replay_paused() AS paused, pg_last_wal_receive_lsn() AS received,\n"
    "       pg_last_wal_replay_lsn() AS replayed, pg_last_xact_replay_timestamp() AS last_replayed;\n"
    "-- if it is paused and should not be: SELECT pg_wal_replay_resume();";

void standby(const Context& ctx, const Rows<Id::ReplStandby>& t, Verdict& out) {
  // lag_s counts from the commit time of the last replayed transaction, so
  // it grows as much on a standby of an idle primary as on one whose replay
  // is held up. The snapshot holds evidence of the latter only where a
  // standby query has been running for minutes and max_standby_streaming_delay
  // lets it hold replay back that long ("Hot Standby: Handling Query
  // Conflicts").
  auto longQueries = rowsOf<Id::LongQueries>(ctx.document().cluster);
  bool queriesRunning = longQueries && longQueries->size() > 0;
  auto delayMs = ctx.settingInteger("max_standby_streaming_delay");
  for (size_t r = 0; r < t.size(); ++r) {
    int64_t lag = t.integer(r, "lag_s").value_or(0);
    if (lag <= ctx.threshold<Id::ReplStandby>("lag_seconds")) continue;
    std::string seconds = groupDigits(lag) + " s";
    bool heldBack = queriesRunning && delayMs && (*delayMs < 0 || *delayMs / 1000 >= lag);
    if (heldBack) {
      add(out, r, Warning,
          "no transaction replayed for " + seconds + ", while standby queries have run for minutes and " +
              "max_standby_streaming_delay (" + std::string(*delayMs < 0 ? "-1, unlimited" : groupDigits(*delayMs) + " ms") +
              ") lets them hold replay back",
          std::string(kAskTheStandby));
    } else {
      // The snapshot cannot tell these apart; the fix asks the standby.
      add(out, r, Information,
          "no transaction replayed for " + seconds + ": the primary committed nothing since, or replay is behind or paused",
          std::string(kAskTheStandby));
    }
  }
}

void senders(const Context& ctx, const Rows<Id::ReplPrimary>& t, Verdict& out) {
  // The states of pg_stat_replication ("Monitoring Database Activity"):
  // backup is pg_basebackup at work, startup and catchup a standby on its
  // way to streaming, stopping one on its way out.
  double lagLimit = ctx.threshold<Id::ReplPrimary>("lag_bytes");
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view state = t.text(r, "state");
    int64_t lag = t.integer(r, "lag_bytes").value_or(0);
    bool behind = static_cast<double>(lag) >= lagLimit;
    if (state == "streaming") {
      if (behind) add(out, r, Warning, formatBytes(lag) + " of WAL behind");
    } else if (state == "backup") {
      add(out, r, Information, "taking a base backup");
    } else if (state == "catchup" || state == "startup") {
      add(out, r, behind ? Warning : Information, std::string(state) + ", " + formatBytes(lag) + " of WAL behind");
    } else if (state == "stopping") {
      add(out, r, Information, "stopping");
    } else {
      add(out, r, Warning, "not streaming: " + std::string(state));
    }
  }
}

}  // namespace

std::span<const AreaJudge> replicationJudges() {
  static constexpr AreaJudge kJudges[] = {
      judgeOf<Id::Slots, slots>(),
      judgeOf<Id::ReplStandby, standby>(),
      judgeOf<Id::ReplPrimary, senders>(),
  };
  return kJudges;
}

}  // namespace inspect::judges
