// SPDX-License-Identifier: Apache-2.0
#include "inspect/terminal/fleet_terminal.hpp"

#include "inspect/fleet/fleet_wording.hpp"
#include "inspect/terminal/terminal_table.hpp"
#include "inspect/text/terminal_text.hpp"

namespace inspect {

std::string renderFleetTerminal(const Fleet& fleet, const FleetStatus& status, int64_t since, bool color) {
  Painter paint(color);
  std::string out = paint(kBold, "The fleet") + "\n  " + fleetHeadline(fleet, since) + "\n\n";
  out += status.servers.empty() ? "  No snapshot could be read.\n" : textTable(fleetTable(status), SIZE_MAX);
  if (!fleet.unreadable.empty()) {
    out += "\n" + paint(kBold, "Unreadable files") + "\n";
    for (const UnreadableFile& f : fleet.unreadable) out += "  " + fitToWidth(f.error, SIZE_MAX).text + "\n";
  }
  return out + "\n" + paint(kBold, fleetCountsLine(status)) + "\n";
}

}  // namespace inspect
