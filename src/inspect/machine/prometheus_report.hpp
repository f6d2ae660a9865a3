// SPDX-License-Identifier: Apache-2.0
#pragma once
// The review and a few of the snapshot's figures as Prometheus metrics, in
// the text exposition format, for node_exporter's textfile collector: the
// findings by grade and by check, the snapshot's time and age, and gauges
// a DBA alerts on (transaction ID age, connections in use, database sizes,
// replication lag, WAL kept by slots). Every series has the label host, and
// database where it applies.
#include <cstdint>
#include <string>

#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/fleet/fleet_status.hpp"

namespace inspect {

// now: when the metrics are written, in seconds since 1970.
std::string renderPrometheus(const Document& d, const Review& r, int64_t now);

// The same for every server of a fleet in one exposition, each series with
// the labels host and port (where known), so that one node_exporter serves
// the whole fleet, and cluster_name, then data_directory, for servers that
// share a host and port; and whether each server's collection stopped, the
// number of servers and of files that could not be read. A series that no
// label tells from one before it is left out with a comment that names it.
std::string renderFleetPrometheus(const Fleet& fleet, const FleetStatus& status, int64_t now, const WithNewest& withNewest);

}  // namespace inspect
