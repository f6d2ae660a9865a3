// SPDX-License-Identifier: Apache-2.0
#pragma once
// The review as a Nagios or Icinga plugin reports it, by the Monitoring
// Plugins development guidelines: one status line with performance data,
// a few lines with the worst findings, and the exit status of the worst
// grade.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.hpp"
#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/fleet/fleet_status.hpp"

namespace inspect {

// The plugin's states; each is its exit status.
enum class PluginState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct PluginReport {
  PluginState state;
  std::string text;  // the status line, then further lines; ends with a line break
};

// CRITICAL for a critical finding, WARNING for a warning, OK otherwise;
// UNKNOWN when the snapshot was collected more than maxAge before now
// (seconds since 1970), or when its time cannot be read.
PluginReport renderNagios(const Document& d, const Review& r, int64_t now, base::Duration maxAge);

// Over a fleet, the state of its worst server (CRITICAL, WARNING, a stale
// server counting as a warning, or OK) named with its worst finding, the
// fleet's counts as performance data, and a line for each server that is
// not OK, worst first; a file that cannot be read makes it a WARNING at
// least, with a line for each such file and its error. UNKNOWN when no
// snapshot could be read.
PluginReport renderFleetNagios(const Fleet& fleet, const FleetStatus& status);

// UNKNOWN, with why there is nothing to judge (a snapshot that cannot be read).
PluginReport nagiosUnknown(std::string_view why);

}  // namespace inspect
