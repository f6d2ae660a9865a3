// SPDX-License-Identifier: Apache-2.0
#pragma once
// The check catalogues: ordered, immutable tables of named SQL builders.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshot/snapshot.hpp"

namespace collect {

// Returns the SQL text of a check, or "" when it does not apply to this server.
using CheckBuilder = std::function<std::string(const snapshot::Meta& meta, bool noQueryText, int64_t ramBytes)>;

struct Check {
  std::string name;
  CheckBuilder build;
};

// A builder that returns the given text whatever its inputs.
CheckBuilder staticSql(std::string sql);

const std::vector<Check>& clusterChecks();
const std::vector<Check>& databaseChecks();

// The SQL expression for a session's statement text in the activity checks.
std::string queryText(bool noQueryText);

// The top-statements query over pg_stat_statements installed in `schema`.
std::string topQueriesSql(const snapshot::Meta& meta, bool noQueryText, int64_t ramBytes, std::string_view schema);

}  // namespace collect
