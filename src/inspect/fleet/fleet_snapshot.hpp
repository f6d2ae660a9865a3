// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a fleet keeps of one snapshot file: what its views print of a
// server's newest snapshot (who, when, which version, the findings) and
// the snapshot's point in the server's history. A few kilobytes where the
// summary of a comparison keeps tens: a fleet holds one for each server.
// The server's own page, which has every finding, reads the file again.
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/facts/history_point.hpp"
#include "inspect/facts/server_identity.hpp"
#include "inspect/facts/summary.hpp"

namespace inspect {

// The findings of one check and grade, as the fleet's overview of a server
// lists them: how many rows, and the first few objects they concern.
struct FindingGroup {
  checks::Id check;
  Severity severity;
  size_t rows = 0;
  std::vector<std::string> objects;  // the first kNamedObjects that name one
  bool operator==(const FindingGroup&) const = default;
};
inline constexpr size_t kNamedObjects = 3;

struct FleetSnapshot {
  std::string label;  // the file, as given
  ServerIdentity identity;
  std::string collectedAt;
  int64_t takenAt = 0;  // seconds since 1970
  std::string serverVersion;
  int64_t versionNum = 0;  // server_version_num: 150008 is 15.8
  std::vector<FindingGroup> findings;  // in the order of the review, each check and grade once
  HistoryPoint point;
  bool operator==(const FleetSnapshot&) const = default;
};

// s must have its time (takenAt).
FleetSnapshot fleetSnapshot(const Summary& s);

}  // namespace inspect
