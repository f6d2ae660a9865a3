// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the run prints on standard output after the file is written.
#include <cstdint>
#include <string>

#include "snapshot/snapshot.hpp"

namespace cli {

// Stored outcomes of the cluster and of every database, failures included.
int64_t catalogQueries(const snapshot::Snapshot& s);

// "%d kB" up to 1 MiB, "%.1f MB" above.
std::string sizeText(int64_t n);

// The summary lines from "Collected PostgreSQL …" to "Saved to …"; the
// server's texts with their control characters escaped.
std::string summaryText(const snapshot::Snapshot& s, bool noQueryText, const std::string& path, int64_t bytes);

}  // namespace cli
