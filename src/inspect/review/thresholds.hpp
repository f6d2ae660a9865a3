// SPDX-License-Identifier: Apache-2.0
#pragma once
// The numbers the rules judge by, each with its default and where that
// default comes from; an operator's configuration may set any of them,
// by check and name ("connections.warning_share").
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "checks/catalogue.hpp"

namespace inspect {

// How a threshold's value is written in the configuration.
enum class Unit {
  Count,    // a plain number
  Bytes,    // a number with kB, MB, GB or TB (1024-based), or bytes
  Seconds,  // a number with s, min, h or d, or seconds
  Share,    // a percentage ("75%") or a fraction ("0.75") of a whole: at most 100%
  Ratio,    // a share that may pass the whole ("150%", "1.5")
};

struct ThresholdSpec {
  checks::Id check;
  std::string_view name;
  double fallback;
  Unit unit;
  std::string_view meaning;  // one line, for the manual page and errors
};

// A title in quotes is a section of the PostgreSQL documentation;
// "established practice" marks a rule of thumb where it sets none.
inline constexpr ThresholdSpec kThresholds[] = {
    // "Resource Consumption: Memory": 25% of the RAM is a reasonable start for
    // shared_buffers; more than 40% is unlikely to work better.
    {checks::Id::Settings, "shared_buffers_min_share", 0.10, Unit::Share, "shared_buffers below this share of -ram"},
    {checks::Id::Settings, "shared_buffers_max_share", 0.40, Unit::Share, "shared_buffers above this share of -ram"},
    // Same section (work_mem): every sort or hash of every session may take
    // work_mem at once.
    {checks::Id::Settings, "memory_share", 1.0, Unit::Ratio,
     "shared_buffers + max_connections x work_mem above this share of -ram"},
    // "Continuous Archiving and Point-in-Time Recovery": WAL not archived is
    // not in the backups; established practice: a day.
    {checks::Id::Archiver, "quiet_seconds", 86400, Unit::Seconds, "no WAL archived for this long"},
    // "Replication Slots": what a slot keeps stays in pg_wal; established
    // practice: more than max_wal_size is more than checkpoints would keep.
    {checks::Id::Slots, "retained_max_wal_size_share", 1.0, Unit::Ratio,
     "WAL kept by a slot above this share of max_wal_size (when max_slot_wal_keep_size is unlimited)"},
    // Established practice: pg_wal's disk holds a few max_wal_size; ten
    // times it is well on the way to filling that disk, with nothing to stop it.
    {checks::Id::Slots, "retained_critical_max_wal_size_share", 10.0, Unit::Ratio,
     "WAL kept by a slot above this share of max_wal_size is critical (when max_slot_wal_keep_size is unlimited)"},
    {checks::Id::Slots, "retained_keep_size_share", 0.80, Unit::Share,
     "WAL kept by a slot above this share of max_slot_wal_keep_size, where the slot is lost"},
    {checks::Id::Slots, "xmin_freeze_share", 0.50, Unit::Share,
     "a slot's xmin age above this share of autovacuum_freeze_max_age"},
    // Established practice: replay minutes behind is worth a look.
    {checks::Id::ReplStandby, "lag_seconds", 300, Unit::Seconds, "no transaction replayed for this long"},
    // Established practice: an interactive statement that takes a second a
    // call, on average, is slow for whoever waits for it.
    {checks::Id::TopQueries, "slow_call_seconds", 1, Unit::Seconds, "statements slower than this a call, on average"},
    // Established practice: one-off maintenance (CREATE INDEX, a restore)
    // is slow on purpose; a statement run often is the application's.
    {checks::Id::TopQueries, "slow_min_calls", 10, Unit::Count, "statements called fewer times are not judged slow"},
    // Established practice: a standby a gigabyte of WAL behind is falling behind.
    {checks::Id::ReplPrimary, "lag_bytes", 1073741824, Unit::Bytes, "a standby this far behind in WAL"},
    // "WAL Configuration": checkpoint_timeout should start most checkpoints.
    {checks::Id::Checkpoints, "requested_share", 0.50, Unit::Share, "requested checkpoints above this share"},
    {checks::Id::Checkpoints, "min_checkpoints", 10, Unit::Count, "fewer checkpoints say nothing"},
    // Established practice for OLTP databases.
    {checks::Id::DbStats, "hit_ratio", 0.90, Unit::Share, "cache hit ratio below this"},
    {checks::Id::DbStats, "min_block_reads", 100000, Unit::Count, "fewer block reads say nothing of the cache"},
    {checks::Id::DbStats, "rollback_share", 0.05, Unit::Share, "rolled back transactions above this share"},
    {checks::Id::DbStats, "min_transactions", 1000, Unit::Count, "fewer transactions say nothing of rollbacks"},
    {checks::Id::DbStats, "temp_bytes_per_day", 10737418240, Unit::Bytes, "temporary files written per day"},
    // "Explicit Locking: Deadlocks": each one cancelled a transaction.
    {checks::Id::DbStats, "deadlocks_per_day", 1, Unit::Count, "deadlocks per day"},
    // "The Cumulative Statistics System": counters start again at a reset;
    // established practice: a week holds a full business cycle.
    {checks::Id::DbStats, "statistics_min_age", 604800, Unit::Seconds,
     "statistics younger than this lower the findings that rest on them"},
    // "Connections and Authentication"; established practice: act at three
    // quarters, alarm at nine tenths.
    {checks::Id::Connections, "warning_share", 0.75, Unit::Share, "connections in use above this share"},
    {checks::Id::Connections, "critical_share", 0.90, Unit::Share, "connections in use above this share"},
    // Established practice: plan the move to bigint at half the range, do it
    // before four fifths.
    {checks::Id::Sequences, "warning_share", 0.50, Unit::Share, "share of the range used"},
    {checks::Id::Sequences, "critical_share", 0.80, Unit::Share, "share of the range used"},
    // "Routine Vacuuming" (autovacuum_vacuum_scale_factor 0.2): at half the
    // table autovacuum is far behind.
    {checks::Id::DeadTuples, "warning_share", 0.50, Unit::Share, "dead rows above this share of the table"},
    // Established practice: a small table without a key is rarely worth one.
    {checks::Id::NoPk, "min_bytes", 10485760, Unit::Bytes, "tables smaller than this are not reported"},
};

inline constexpr size_t kThresholdCount = std::size(kThresholds);

constexpr std::optional<size_t> thresholdIndex(checks::Id check, std::string_view name) {
  for (size_t i = 0; i < kThresholdCount; ++i) {
    if (kThresholds[i].check == check && kThresholds[i].name == name) return i;
  }
  return std::nullopt;
}

// A threshold of check I, proven to exist when the program is compiled.
template <checks::Id I>
struct ThresholdName {
  size_t index;
  // Implicit, so that a literal stands for a threshold where one is expected.
  consteval ThresholdName(const char* name) : index(0) {
    auto i = thresholdIndex(I, name);
    if (!i) throw "not a threshold of this check";
    index = *i;
  }
};

// The values in force: the defaults, and what the configuration set.
using ThresholdValues = std::array<double, kThresholdCount>;

constexpr ThresholdValues defaultThresholds() {
  ThresholdValues v{};
  for (size_t i = 0; i < kThresholdCount; ++i) v[i] = kThresholds[i].fallback;
  return v;
}

}  // namespace inspect
