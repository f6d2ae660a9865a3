// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a server's history keeps of each of its snapshots: the few figures
// its charts draw and the findings it had, a few hundred bytes however
// large the snapshot.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inspect/facts/summary.hpp"

namespace inspect {

// A statement's total time, by a hash of its database and text: enough to
// follow it from one snapshot to the next without keeping its text.
struct StatementTime {
  uint64_t key;
  double totalMs;
  auto operator<=>(const StatementTime&) const = default;
};

// The counters of a database that the history draws as rates, and when
// its statistics were last reset: counters compare only within one reset.
struct DatabaseCounters {
  std::string database;
  std::string statsReset;
  std::optional<int64_t> commits, rollbacks, tempBytes;
  auto operator<=>(const DatabaseCounters&) const = default;
};

struct HistoryPoint {
  int64_t takenAt;
  std::string started;  // when the server started; empty when not collected
  std::vector<Reading> databaseSizes;
  std::optional<int64_t> totalBytes;  // of the databases
  std::optional<int64_t> oldestXidAge;
  std::vector<DatabaseCounters> counters;  // by database name
  std::optional<int64_t> connections;
  std::optional<std::vector<StatementTime>> statements;  // none: top_queries not collected
  std::vector<std::pair<checks::Id, Severity>> findings;  // each check and grade once, most severe first
  // By time first; between two of one time, by what they hold, so that the
  // order of a history does not depend on the order its files were read.
  auto operator<=>(const HistoryPoint&) const = default;
};

// s must have its time (takenAt).
HistoryPoint historyPoint(const Summary& s);

}  // namespace inspect
