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
#include "inspect/text/page_out.hpp"

namespace inspect {

// Every series with the labels of its server: host, port and cluster_name
// where known, the same in both forms, so that the files of any number of
// servers add up in one textfile directory. Handed to sink in pieces, each
// family as soon as it is complete.
void writePrometheus(const Document& d, const Review& r, const PageSink& sink);
// The same exposition as one string (for tests and fuzzing).
std::string renderPrometheus(const Document& d, const Review& r);

// The same for every server of a fleet in one exposition, so that one
// node_exporter serves the whole fleet, with data_directory for servers that
// share host, port and cluster name; and whether each server's collection
// stopped, the number of servers and of files that could not be read. A
// series that no label tells from one before it is left out with a comment
// that names it. Every family is held until the last server is read (each
// server adds to each), then handed to sink a piece at a time.
void writeFleetPrometheus(const Fleet& fleet, const FleetStatus& status, const WithNewest& withNewest, const PageSink& sink);
// The same exposition as one string (for tests).
std::string renderFleetPrometheus(const Fleet& fleet, const FleetStatus& status, const WithNewest& withNewest);

}  // namespace inspect
