// SPDX-License-Identifier: Apache-2.0
#pragma once
// The fleet on the terminal: one row a server, worst first, and the files
// that could not be read.
#include <cstdint>
#include <string>

#include "inspect/fleet/fleet_status.hpp"

namespace inspect {

// since: the start of the history's window, in seconds since 1970.
std::string renderFleetTerminal(const Fleet& fleet, const FleetStatus& status, int64_t since, bool color);

}  // namespace inspect
