// SPDX-License-Identifier: Apache-2.0
#pragma once
// The synthetic snapshot the benchmarks work on: 16 cluster checks and 100
// databases of 16 check results each (names, counts, byte sizes, time
// stamps, flags, NULLs and multi-line statement texts), and in each database
// 1,000 rows of real checks that the review flags (sequences near their
// end, foreign keys without an index): 100,000 flagged rows, 47 MiB as a
// document.
#include <cstdint>

#include "snapshot/snapshot.hpp"

namespace bench {

// Built once, on first use.
const snapshot::Snapshot& largeSnapshot();

// The large snapshot taken `day` days later, with the checks a comparison
// reads: the statistics of its 100 databases, checkpoints, archiving, the
// server's start, transaction ID ages, top statements, and in every
// database its size, largest tables and sequences, all grown by the day.
snapshot::Snapshot largeSnapshotOnDay(int day);
// A cluster of many small databases, each with one row in every check of a
// database that a rule flags: about 4.4 kB of document per database.
snapshot::Snapshot manyDatabases(int count);

// A server of ordinary size in a fleet (4 databases with an eighth of the
// large snapshot's rows each, the cluster checks, and the figures of
// largeSnapshotOnDay), taken on `day` at `at` (seconds since 1970). Every
// seventh server runs without fsync, every tenth restarted on day 15.
snapshot::Snapshot fleetSnapshotOnDay(int server, int day, int64_t at);

}  // namespace bench
