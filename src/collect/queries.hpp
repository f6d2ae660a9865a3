// SPDX-License-Identifier: Apache-2.0
#pragma once
// The collector's side of the check catalogue: the SQL of every check, as
// the two ordered tables the run walks, and the top-statements query.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/snapshot.hpp"

namespace collect {

// Returns the SQL text of a check, or "" when it does not apply to this server.
using CheckBuilder = std::function<std::string(const snapshot::Meta& meta, bool noQueryText)>;

struct Check {
  std::string name;
  CheckBuilder build;
};

// The cluster checks and the checks of every database, in catalogue order.
const std::vector<Check>& clusterChecks();
const std::vector<Check>& databaseChecks();

// The SQL expression for a session's statement text in the activity checks.
std::string queryText(bool noQueryText);

// The top-statements query over pg_stat_statements installed in `schema`.
std::string topQueriesSql(const snapshot::Meta& meta, bool noQueryText, std::string_view schema);

}  // namespace collect
