// SPDX-License-Identifier: Apache-2.0
#pragma once
// The collection run: a read-only session, the server identity, the cluster
// checks, then every selected database's checks and the top statements.
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "pg/limits.hpp"
#include "snapshot/snapshot.hpp"

namespace collect {

struct CollectOptions {
  pg::ConnConfig config;
  std::string databases;  // "" or "all": every database; else a comma-separated list
  std::string client;
  std::string email;
  bool noQueryText = false;
  int64_t ramBytes = 0;
  std::ostream* progress = nullptr;  // progress lines; null prints nothing
};

// The memory the result sets of a run may hold (pg/limits.hpp says why): a
// check whose result would pass either limit is recorded as an error
// instead, and the run goes on. The texts of errors count too; what does not
// fit of them is cut.
struct ResultBudget {
  size_t perCheck = pg::kMaxCheckResult;
  size_t perRun = pg::kMaxRunResults;
  size_t used = 0;  // by the results and error texts kept so far
};

base::Expected<snapshot::Snapshot> collect(const CollectOptions& opts);

// Connects and sets the read-only, time-limited session up; the only kind of
// session the collector opens.
base::Expected<pg::Conn> openSession(const pg::ConnConfig& cfg);
base::Expected<void> setupSession(pg::Conn& c, const pg::ConnConfig& cfg);
// Runs one check within the budget; a failure becomes the QResult's error.
snapshot::QResult runCheck(pg::Conn& c, std::string_view sql, ResultBudget& budget);

// A check ready to run: its name and its text.
struct CheckSql {
  std::string name;
  std::string sql;
};

// Runs checks as runCheck does, but as one batch on c: one round trip for
// all. Each answer's limit is taken from the budget as the answers before it
// left it; each outcome is stored under its check's name. A query outside the
// checks may ride at the end of the batch, read within tailLimit and not
// counted in the budget: its answer is returned.
std::optional<base::Expected<pg::Result>> runBatch(pg::Conn& c, const std::vector<CheckSql>& checks,
                                                   ResultBudget& budget, snapshot::Results& into,
                                                   std::string_view tail = {}, size_t tailLimit = 0);

// The databases a run visits from the -databases text: "" and exactly "all"
// give the empty set, which selects every database. Anything else is split at
// every comma and each piece trimmed of Unicode white space, so "," selects
// one database named "" (that is, none).
std::set<std::string> selection(std::string_view databases);

}  // namespace collect
