// SPDX-License-Identifier: Apache-2.0
#pragma once
// The tables and phrases both views of a fleet use, so that the terminal
// and the page say the same thing the same way.
#include <cstdint>
#include <string>

#include "inspect/fleet/fleet_status.hpp"
#include "inspect/text/text_table.hpp"

namespace inspect {

// One row a server, worst first.
TextTable fleetTable(const FleetStatus& status);

// The newest snapshot's findings: grade, title, rows and what the first
// rows concern.
TextTable latestFindingsTable(const FleetSnapshot& latest);

// "3 servers from 62 snapshots; history since 2026-11-17; 1 file unreadable".
std::string fleetHeadline(const Fleet& fleet, int64_t since);

// "Servers: 1 with a critical finding, 2 with a warning at worst, 1 stale".
std::string fleetCountsLine(const FleetStatus& status);

// "2026-12-17T02:00:00Z, 11 hours ago", "…, 3 days ago (stale)".
std::string newestText(const ServerStatus& s);

}  // namespace inspect
