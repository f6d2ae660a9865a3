// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the fleet's overview says of each server: its newest snapshot's
// findings by grade, whether collection stopped (a snapshot older than the
// allowed age), its version's support, and where its size and transaction
// ID age are heading. The views only write these figures.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/fleet/fleet.hpp"

namespace inspect {

// A wraparound date is shown when it comes this close.
inline constexpr int64_t kWraparoundHorizonDays = 90;

struct ServerStatus {
  const ServerHistory* server;
  std::array<size_t, kSeverities> counts{};  // the findings, and a stale snapshot as a warning
  std::optional<Severity> worst;
  std::string worstTitle;  // of the worst finding; "" without findings
  int64_t age;             // seconds from the newest snapshot to now
  bool stale;              // older than the allowed age: collection stopped
  std::string version;     // "15.8"
  std::string support;     // "supported until 2027-11-11", "end of life since 2024-11-21"; "" unknown
  bool endOfLife = false;
  std::optional<int64_t> totalBytes;   // of the databases, in the newest snapshot
  std::optional<double> growthPerDay;  // over the window
  std::optional<int64_t> oldestXidAge;
  std::optional<int64_t> wraparoundAt;  // when writes stop at the age's rate, within the horizon
};

struct FleetStatus {
  std::vector<ServerStatus> servers;  // worst first: most critical findings, then warnings, …
  size_t stale = 0;
};

// now and maxAge in seconds. The status points into fleet.
FleetStatus fleetStatus(const Fleet& fleet, int64_t now, int64_t maxAge);

// "db1.example.com:5433 (main)": the host, with the port and the cluster
// name where the snapshot has them.
std::string serverName(const ServerIdentity& id);

// "Snapshots stopped: the newest is 3 days old".
std::string staleTitle(const ServerStatus& s);

}  // namespace inspect
