// SPDX-License-Identifier: Apache-2.0
#pragma once
// compare/: two snapshots of one server, and the tables and words of their comparison.
//
// Two snapshots of one server side by side: what changed in the findings,
// how fast the counters moved over the interval, how sizes and ages grew
// and where they lead, and which settings changed. The comparison decides
// every figure; the views only write them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "inspect/facts/summary.hpp"

namespace inspect {

enum class Change { New, Worse, Changed, Better, Gone };

// A finding row that came, went, or changed its grade or its note.
struct FindingChange {
  Change change;
  checks::Id check;
  std::string object;
  std::optional<Severity> before, after;  // none where it did not stand
  std::string noteBefore, noteAfter;
};

// The rates of a database over the interval; all none when its counters
// were reset in between (reset says why) or it is in one snapshot only.
struct DatabaseRates {
  std::string database;
  std::optional<double> commitsPerSecond, rollbacksPerSecond;
  std::optional<double> rollbackShare;  // of the transactions that ended
  std::optional<int64_t> deadlocks;
  std::optional<double> deadlocksPerHour, tempFilesPerHour, tempBytesPerHour;
  std::optional<double> hitRatio;  // of the blocks read in the interval
  std::string reset;
};

// Checkpoints and archived WAL over the interval; none where the counter
// is not in both snapshots or was reset in between (reset says why).
struct CheckpointsInInterval {
  std::optional<int64_t> timed, requested;
  std::string reset;
};

struct ArchivingInInterval {
  std::optional<int64_t> archived, failed;
  std::string reset;
};

struct StatementChange {
  std::string database;
  std::string query;
  int64_t calls;
  double totalMs;
  bool fromZero;  // not in the older snapshot's list: counted from zero
};

// A size or an age in both snapshots, and its growth per day.
struct Growth {
  std::string name;
  int64_t before, after;
  double perDay;
};

// When a value that grows at the observed rate reaches a mark, in days
// after the newer snapshot; none where it is not projected (the interval
// is under an hour, the value did not grow) or already reached.
using Projection = std::optional<double>;

struct XidGrowth {
  Growth age;
  std::optional<int64_t> freezeMaxAge;  // none where settings were not collected
  bool pastFreezeMaxAge;                // autovacuum forces its freezing vacuums already
  Projection toFreezeMaxAge;
  Projection toStopLimit;
};

struct SequenceGrowth {
  Growth value;
  int64_t limit;
  bool limitByColumn;
  std::string columnType;
  Projection toLimit;
};

struct SettingChange {
  std::string name;
  std::optional<std::string> before, after;  // none where the server had no such setting
  std::string source;                        // of the newer value
};

struct Comparison {
  const Summary* older;
  const Summary* newer;
  bool givenNewestFirst;
  int64_t seconds;  // between the two, more than 0
  bool projects;    // the interval is long enough for projections
  bool sameServer;  // false only when forced
  bool restarted;   // the server started again in between

  std::vector<FindingChange> findings;  // new first, then worse, changed, better, gone; no top statements
  std::vector<std::string> uncomparedChecks;  // collected in one snapshot only: their findings are left out

  std::vector<DatabaseRates> rates;
  std::optional<CheckpointsInInterval> checkpoints;  // none: not in both snapshots
  std::optional<ArchivingInInterval> archive;
  std::vector<StatementChange> statements;  // most time in the interval first
  size_t statementsReset = 0;               // statements whose counters went back
  std::string statementsUnmatched;          // why statements are not compared; empty when they are

  std::vector<Growth> databaseSizes;
  std::vector<Growth> tableSizes;  // the largest now first
  std::vector<XidGrowth> xids;     // the oldest now first
  std::vector<SequenceGrowth> sequences;

  std::vector<SettingChange> settings;
  std::vector<std::string> databasesAppeared, databasesGone;

  double perHour(double amount) const { return amount * 3600 / static_cast<double>(seconds); }
};

// Where PostgreSQL stops assigning transaction IDs ("Routine Vacuuming:
// Preventing Transaction ID Wraparound Failures"): three million short of
// 2^31. Versions before 14 stop one million short, a little later.
inline constexpr int64_t kXidStopLimit = (int64_t{1} << 31) - 3'000'000;

// a and b in either order. Fails when a time cannot be read, when both were
// taken at the same time, and when they are of different servers unless
// force; the message names both files. The comparison points into a and b.
base::Expected<Comparison> compare(const Summary& a, const Summary& b, bool force);

}  // namespace inspect
