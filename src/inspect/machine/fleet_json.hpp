// SPDX-License-Identifier: Apache-2.0
#pragma once
// The fleet as a JSON document for scripts: the fleet's summary (servers,
// snapshots, the window, stale servers, the files that could not be read),
// then one entry a server, worst first, with the figures of the overview
// and the findings document of its newest snapshot. Its form is described
// by docs/fleet-1.schema.json; a later version only adds members.
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/fleet/fleet_status.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// Hands the document to sink in pieces as it is made, a server's findings
// read again as it comes. since: the start of the history's window (seconds
// since 1970); generator as for the findings document. Ends with a line break.
void writeFleetJson(const Fleet& fleet, const FleetStatus& status, int64_t since, const WithNewest& withNewest,
                    std::string_view generator, const PageSink& sink);
// The same document as one string (for tests).
std::string renderFleetJson(const Fleet& fleet, const FleetStatus& status, int64_t since, const WithNewest& withNewest,
                            std::string_view generator);

}  // namespace inspect
