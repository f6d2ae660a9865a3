// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/fleet_wording.hpp"

#include <algorithm>

#include "inspect/compare/compare_wording.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

std::string wraparoundText(const ServerStatus& s) {
  if (!s.wraparoundAt) return "\u2013";
  int64_t days = std::max<int64_t>(0, (*s.wraparoundAt - s.server->latest.takenAt) / kSecondsPerDay);
  return dateOf(*s.wraparoundAt) + " (in " + plural(static_cast<size_t>(days), "day", "days") + ")";
}

std::string versionText(const ServerStatus& s) { return s.support.empty() ? s.version : s.version + ", " + s.support; }

}  // namespace

std::string newestText(const ServerStatus& s) {
  return s.server->latest.collectedAt + ", " + intervalText(std::max<int64_t>(0, s.age)) + " ago" + (s.stale ? " (stale)" : "");
}

TextTable fleetTable(const FleetStatus& status) {
  using K = ColumnKind;
  TextTable t{{"server", "PostgreSQL", "newest snapshot", "critical", "warning", "suggestion", "information", "worst finding",
               "size", "growth a day", "oldest XID age", "writes stop"},
              {K::Name, K::Name, K::Name, K::Figure, K::Figure, K::Figure, K::Figure, K::Note, K::Figure, K::Figure, K::Figure,
               K::Name},
              {}};
  for (const ServerStatus& s : status.servers) {
    std::vector<std::string> row{serverName(s.server->latest.identity), versionText(s), newestText(s)};
    for (size_t n : s.counts) row.push_back(groupDigits(static_cast<int64_t>(n)));
    row.push_back(s.worstTitle.empty() ? "\u2013" : s.worstTitle);
    row.push_back(s.totalBytes ? formatBytes(*s.totalBytes) : "\u2013");
    row.push_back(s.growthPerDay ? signedBytes(*s.growthPerDay) : "\u2013");
    row.push_back(s.oldestXidAge ? groupDigits(*s.oldestXidAge) : "\u2013");
    row.push_back(wraparoundText(s));
    t.rows.push_back(std::move(row));
  }
  return t;
}

TextTable latestFindingsTable(const FleetSnapshot& latest) {
  TextTable t{{"grade", "finding", "rows", "concerns"}, {ColumnKind::Name, ColumnKind::Name, ColumnKind::Figure, ColumnKind::Note}, {}};
  for (const FindingGroup& g : latest.findings) {
    std::string objects;
    for (const std::string& o : g.objects) objects += (objects.empty() ? "" : ", ") + o;
    if (g.rows > kNamedObjects) objects += ", \u2026";
    t.rows.push_back({std::string(severityName(g.severity)), std::string(ruleOf(g.check).title), groupDigits(static_cast<int64_t>(g.rows)),
                      objects});
  }
  return t;
}

std::string fleetHeadline(const Fleet& fleet, int64_t since) {
  std::string out = plural(fleet.servers.size(), "server", "servers") + " from " +
                    plural(fleet.snapshots, "snapshot", "snapshots") + "; history since " + dateOf(since);
  if (!fleet.unreadable.empty()) out += "; " + plural(fleet.unreadable.size(), "file unreadable", "files unreadable");
  return out;
}

std::string fleetCountsLine(const FleetStatus& status) {
  size_t critical = 0, warning = 0;
  for (const ServerStatus& s : status.servers) {
    critical += s.worst == Severity::Critical ? 1 : 0;
    warning += s.worst == Severity::Warning ? 1 : 0;
  }
  return "Servers: " + std::to_string(critical) + " with a critical finding, " + std::to_string(warning) +
         " with a warning at worst, " + std::to_string(status.stale) + " stale";
}

}  // namespace inspect
