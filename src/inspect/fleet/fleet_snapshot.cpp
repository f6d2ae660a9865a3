// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/fleet_snapshot.hpp"

#include <algorithm>

namespace inspect {

// Condenses a summary into what a fleet keeps, folding its finding rows into one group for each
// pair of check and severity, in order of first appearance. takenAt is dereferenced unchecked, so
// the summary must have its time.
FleetSnapshot fleetSnapshot(const Summary& s) {
  FleetSnapshot out{s.label, s.identity, s.collectedAt, *s.takenAt, s.serverVersion, s.versionNum, {}, historyPoint(s)};
  for (const FindingRow& f : s.findings) {
    auto g = std::find_if(out.findings.begin(), out.findings.end(),
                          [&](const FindingGroup& x) { return x.check == f.check && x.severity == f.severity; });
    if (g == out.findings.end()) g = out.findings.insert(out.findings.end(), FindingGroup{f.check, f.severity, 0, {}});
    ++g->rows;
    if (g->rows <= kNamedObjects && !f.object.empty()) g->objects.push_back(f.object);
  }
  return out;
}

}  // namespace inspect
