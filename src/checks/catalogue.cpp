// SPDX-License-Identifier: Apache-2.0
#include "checks/catalogue.hpp"

namespace checks {

std::optional<Id> find(std::string_view name) {
  for (const Identity& c : kCatalogue) {
    if (c.name == name) return c.id;
  }
  return std::nullopt;
}

bool applies(const Identity& check, const snapshot::Meta& meta) {
  if ((check.needs & kSuperuser) && !meta.superuser) return false;
  if ((check.needs & kPrimary) && meta.inRecovery) return false;
  if ((check.needs & kStandby) && !meta.inRecovery) return false;
  return true;
}

std::optional<std::string_view> whyNotRun(const Identity& check, const snapshot::Meta& meta) {
  if ((check.needs & kPrimary) && meta.inRecovery) return std::nullopt;
  if ((check.needs & kStandby) && !meta.inRecovery) return std::nullopt;
  if ((check.needs & kSuperuser) && !meta.superuser) return "needs a superuser";
  if (check.needs & kPgStatStatements) return "pg_stat_statements is not installed in any visited database";
  return std::nullopt;
}

}  // namespace checks
