// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/fleet_status.hpp"

#include <algorithm>
#include <cmath>

#include "inspect/compare/compare.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "inspect/review/rules.hpp"
#include "inspect/facts/growth.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/review/versions.hpp"

namespace inspect {
namespace {

// The first and the last point that have a value, when far enough apart.
template <typename Value>
std::optional<std::pair<const HistoryPoint*, const HistoryPoint*>> span(const std::vector<HistoryPoint>& points, Value value) {
  auto has = [&](const HistoryPoint& p) { return value(p).has_value(); };
  auto first = std::find_if(points.begin(), points.end(), has);
  // Points run oldest first, so the search from the back finds the newest with a value. If first
  // was found, last exists too, which is why only first is tested before both are dereferenced.
  auto last = std::find_if(points.rbegin(), points.rend(), has);
  if (first == points.end() || last->takenAt - first->takenAt < kProjectionMinSeconds) return std::nullopt;
  return std::pair{&*first, &*last};
}

template <typename Value>
std::optional<double> perDay(const std::vector<HistoryPoint>& points, Value value) {
  auto s = span(points, value);
  if (!s) return std::nullopt;
  return growthPerDay(*value(*s->first), *value(*s->second), static_cast<double>(s->second->takenAt - s->first->takenAt));
}

void addVersion(ServerStatus& st, const FleetSnapshot& latest, int64_t now) {
  int64_t num = latest.versionNum;
  // 150008 gives 150008 / 10000 = 15 and 150008 % 10000 = 8, so "15.8". Smaller numbers fall back
  // to the server's own text up to its first space, or all of it when it has none.
  st.version = num >= 100000 ? std::to_string(num / 10000) + "." + std::to_string(num % 10000)
                             : latest.serverVersion.substr(0, latest.serverVersion.find(' '));
  auto major = majorVersion(num);
  if (!major) return;
  // Strictly later: on the end-of-life day itself the version still counts as supported.
  st.endOfLife = dateOf(now) > major->endOfLife;
  st.support = (st.endOfLife ? "end of life since " : "supported until ") + std::string(major->endOfLife);
}

// newest: the newest snapshot's findings, each check and grade once, most
// severe first.
void addFindings(ServerStatus& st, const HistoryPoint& newest) {
  for (const auto& [check, severity] : newest.findings) {
    ++st.counts[static_cast<size_t>(severity)];
    // Only the first finding sets worst, which relies on the most severe coming first.
    if (!st.worst) {
      st.worst = severity;
      st.worstTitle = ruleOf(check).title;
    }
  }
  if (!st.stale) return;
  ++st.counts[static_cast<size_t>(Severity::Warning)];
  // Collection that stopped comes before the other warnings: what they say is old.
  if (!st.worst || *st.worst >= Severity::Warning) {
    // Lower Severity values are graver: a finding graver than a warning keeps its title, while a
    // warning or anything milder gives way.
    st.worst = Severity::Warning;
    st.worstTitle = staleTitle(st);
  }
}

void addGrowth(ServerStatus& st, const ServerHistory& h, const HistoryPoint& newest) {
  st.totalBytes = newest.totalBytes;
  st.oldestXidAge = newest.oldestXidAge;
  st.growthPerDay = perDay(h.points, [](const HistoryPoint& p) { return p.totalBytes; });
  auto xidAge = [](const HistoryPoint& p) { return p.oldestXidAge; };
  auto rate = perDay(h.points, xidAge);
  auto last = span(h.points, xidAge);
  // With a flat or falling age no date can be projected, so wraparoundAt stays unset.
  if (!rate || *rate <= 0 || !last) return;
  double days = daysToReach(*last->second->oldestXidAge, kXidStopLimit, *rate);
  if (days > kWraparoundHorizonDays) return;
  // Counted from the last snapshot with an age, not from now. An age already past the limit gives
  // negative days, raised to 0, so the date is that snapshot's own time.
  st.wraparoundAt = last->second->takenAt + static_cast<int64_t>(std::max(0.0, days) * kSecondsPerDay);
}

}  // namespace

// Host db1, port 5432 and cluster main give "db1:5432 (main)"; a missing port or an empty cluster
// name is left out.
std::string serverName(const ServerIdentity& id) {
  std::string name = id.host.empty() ? "an unnamed host" : id.host;
  if (id.port) name += ":" + *id.port;
  if (id.clusterName && !id.clusterName->empty()) name += " (" + *id.clusterName + ")";
  return name;
}

std::string staleTitle(const ServerStatus& s) { return "Snapshots stopped: the newest is " + intervalText(s.age) + " old"; }

// The result points into fleet, which must outlive it. Age and stale are set before addFindings,
// which reads both.
FleetStatus fleetStatus(const Fleet& fleet, int64_t now, int64_t maxAge) {
  FleetStatus out;
  for (const ServerHistory& h : fleet.servers) {
    ServerStatus& st = out.servers.emplace_back();
    st.server = &h;
    st.age = now - h.latest.takenAt;
    st.stale = st.age > maxAge;
    out.stale += st.stale ? 1 : 0;
    addVersion(st, h.latest, now);
    const HistoryPoint& newest = h.latest.point;
    addFindings(st, newest);
    addGrowth(st, h, newest);
  }
  // Counts compare from the gravest severity down, so one graver finding outranks many milder
  // ones. Ties keep the fleet's order by host and port.
  std::stable_sort(out.servers.begin(), out.servers.end(),
                   [](const ServerStatus& a, const ServerStatus& b) { return a.counts > b.counts; });
  return out;
}

}  // namespace inspect
