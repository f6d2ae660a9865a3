// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/wording.hpp"

#include "inspect/text/numbers.hpp"

namespace inspect {

std::string rowsText(size_t picked, size_t total) {
  if (picked == total) return plural(total, "row", "rows");
  return groupDigits(static_cast<int64_t>(picked)) + " of " + plural(total, "row", "rows");
}

std::string whereText(const DatabaseSection* db) { return db ? "database " + db->name : std::string("the cluster"); }

std::string whereText(const std::vector<const DatabaseSection*>& dbs) {
  if (dbs.size() == 1) return whereText(dbs.front());
  std::string out = "databases ";
  for (size_t i = 0; i < dbs.size(); ++i) out += (i == 0 ? "" : ", ") + (dbs[i] ? dbs[i]->name : "the cluster");
  return out;
}

std::string whereText(const Gap& g) {
  return g.database ? "database " + std::string(*g.database) : std::string("the cluster");
}

std::string checkNames(const std::vector<checks::Id>& checks) {
  std::string out;
  for (checks::Id id : checks) out += (out.empty() ? "" : ", ") + std::string(checks::name(id));
  return out;
}

std::string healthyLine(const Review& r) {
  return "OK: " + plural(r.healthy.size(), "check", "checks") + " found nothing";
}

std::string healthyNames(const Review& r) { return checkNames(r.healthy); }

std::string_view roleText(const Meta& m) {
  if (m.superuser) return "superuser";
  if (m.statsPriv) return "pg_read_all_stats";
  return "neither superuser nor pg_read_all_stats";
}

bool numericColumn(const std::vector<std::string_view>& values) {
  bool any = false;
  for (std::string_view v : values) {
    if (v.empty()) continue;
    if (!parseNumber(v) && !parsePrettySize(v)) return false;
    any = true;
  }
  return any;
}

}  // namespace inspect
