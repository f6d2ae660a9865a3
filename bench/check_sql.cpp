// SPDX-License-Identifier: Apache-2.0
// Prints the SQL text of every check the collector sends to a primary server
// of one version, as a superuser, one JSON object a line:
//   {"scope": "cluster"|"database", "name": NAME, "sql": TEXT}
// scripts/bench-run names the statements of the server's log with it.
//
//   check_sql VERSION_NUM [SCHEMA_OF_PG_STAT_STATEMENTS]
#include <charconv>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "collect/queries.hpp"

namespace {

void print(std::string_view scope, std::string_view name, const std::string& sql) {
  if (sql.empty()) return;
  std::cout << nlohmann::json{{"scope", scope}, {"name", name}, {"sql", sql}}.dump() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  snapshot::Meta meta;
  std::string_view num = argc > 1 ? argv[1] : "";
  if (std::from_chars(num.data(), num.data() + num.size(), meta.versionNum).ec != std::errc{} || meta.versionNum <= 0) {
    std::cerr << "usage: check_sql VERSION_NUM [SCHEMA]\n";
    return 2;
  }
  meta.superuser = true;
  meta.statsPriv = true;
  for (const auto& c : collect::clusterChecks()) print("cluster", c.name, c.build(meta, false));
  for (const auto& c : collect::databaseChecks()) print("database", c.name, c.build(meta, false));
  print("cluster", "top_queries", collect::topQueriesSql(meta, false, argc > 2 ? argv[2] : "public"));
  return 0;
}
