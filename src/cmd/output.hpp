#pragma once
// The snapshot file's name and the summary printed after writing it.
#include <cstdint>
#include <ctime>
#include <string>

#include "snapshot/snapshot.hpp"

namespace cmd {

// "brivane-ostrel-<safe host>-<YYYY-MM-DD-hhmmss>.json" for the local time t.
std::string snapshotFileName(const std::string& host, const std::tm& t);

// Stored outcomes of the cluster and of every database, failures included.
int64_t catalogQueries(const snapshot::Snapshot& s);

// The summary lines from "Collected PostgreSQL …" to "Saved to …".
std::string summaryText(const snapshot::Snapshot& s, bool noQueryText, const std::string& path, int64_t bytes);

}  // namespace cmd
