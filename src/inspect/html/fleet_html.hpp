// SPDX-License-Identifier: Apache-2.0
#pragma once
// The fleet as one self-contained page: the servers worst first, each
// linked to its own section further down, and the files that could not be
// read. Like every page of the inspector it runs no script and loads nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/fleet/fleet_status.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// since: the start of the history's window; now: when the page is written
// (both in seconds since 1970).
// Writes the page to sink in pieces.
void writeFleetHtml(const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now, std::string_view version,
                    const PageSink& sink);

// The page whole (for tests).
std::string renderFleetHtml(const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now,
                            std::string_view version);

}  // namespace inspect
