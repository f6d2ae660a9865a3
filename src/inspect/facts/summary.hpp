// SPDX-License-Identifier: Apache-2.0
#pragma once
// facts/: what is kept of a snapshot beyond its document: identity, time, figures.
//
// What a comparison keeps of one snapshot once its document is let go: its
// identity and time, its findings, its counters, sizes and ages, and its
// settings. A few kilobytes for a snapshot of tens of megabytes, so that
// memory follows the number of snapshots, not their bytes.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inspect/review/findings.hpp"
#include "inspect/facts/server_identity.hpp"

namespace inspect {

// A flagged row: where it stands, what it concerns, its grade and note.
struct FindingRow {
  checks::Id check;
  std::string database;  // empty: the cluster
  std::string object;    // as the views show it: shop.public.audit_log
  Severity severity;
  std::string note;
};

// The cumulative counters of a database, as pg_stat_database counts them.
enum class Counter { Commits, Rollbacks, BlocksHit, BlocksRead, Deadlocks, TempFiles, TempBytes };
inline constexpr size_t kCounters = 7;

struct DatabaseActivity {
  std::string database;
  std::array<std::optional<int64_t>, kCounters> counters;  // none: not a number in the file
  std::string statsReset;  // the day of the last reset, or "never"
};

struct CheckpointCounts {
  std::optional<int64_t> timed, requested;
  std::string since;  // when these statistics were last reset
};

struct ArchiveCounts {
  std::optional<int64_t> archived, failed;
};

// A statement of pg_stat_statements, summed over the rows of its database
// and text.
struct StatementTotals {
  std::string database;
  std::string query;
  int64_t calls = 0;
  double totalMs = 0;
};

// A size or an age of something named ("shop", "shop.public.orders").
struct Reading {
  std::string name;
  int64_t value;
  auto operator<=>(const Reading&) const = default;
};

struct SequenceReading {
  std::string name;  // database.schema.sequence
  int64_t lastValue;
  int64_t limit;        // the sequence's maximum or its column's, whichever is lower
  bool limitByColumn;   // the column's type sets the limit
  std::string columnType;
};

struct SettingValue {
  std::string name;
  std::string value;  // with its unit: "4096 kB", "16384 × 8kB"
  std::string source;
};

struct Summary {
  std::string label;  // the file, as given
  ServerIdentity identity;
  std::string collectedAt;
  std::optional<int64_t> takenAt;  // seconds since 1970; none when collectedAt cannot be read
  std::string serverVersion;
  int64_t versionNum = 0;  // server_version_num: 150008 is 15.8
  std::string started;  // when the server started, as serverinfo says; empty when not collected
  bool noQueryText = false;
  std::optional<int64_t> freezeMaxAge;  // autovacuum_freeze_max_age, where collected
  std::optional<int64_t> connectionsInUse;  // where collected

  std::vector<FindingRow> findings;
  // The checks that have a result, by database ("" for the cluster): a
  // finding can only be new or gone where both snapshots collected its check.
  std::set<std::pair<std::string, checks::Id>> collected;

  std::vector<DatabaseActivity> activity;  // empty when dbstats was not collected
  std::optional<CheckpointCounts> checkpoints;
  std::optional<ArchiveCounts> archive;
  std::optional<std::vector<StatementTotals>> statements;  // none: top_queries not collected

  std::vector<Reading> databaseSizes;
  std::vector<Reading> tableSizes;  // the largest tables of each database
  std::vector<Reading> xidAges;     // by database
  std::vector<SequenceReading> sequences;
  std::vector<SettingValue> settings;  // by name
  std::vector<std::string> databases;  // every database the snapshot names, sorted
};

// doc's summary, with the findings of its review. label names the file in
// what the comparison says.
Summary summarize(const Document& doc, const Review& review, std::string label);

}  // namespace inspect
