// SPDX-License-Identifier: Apache-2.0
#include "cli/console.hpp"

#include <cstdio>

#include "base/quote.hpp"

namespace cli {

int64_t catalogQueries(const snapshot::Snapshot& s) {
  int64_t n = static_cast<int64_t>(s.cluster.size());
  if (s.databases) {
    for (const snapshot::Database& d : *s.databases) n += d.results ? static_cast<int64_t>(d.results->size()) : 0;
  }
  return n;
}

std::string sizeText(int64_t n) {
  char buf[64];
  if (n <= 1048576) {
    std::snprintf(buf, sizeof buf, "%lld kB", static_cast<long long>(n / 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / 1048576);
  }
  return buf;
}

std::string summaryText(const snapshot::Snapshot& s, bool noQueryText, const std::string& path, int64_t bytes) {
  std::size_t databases = s.databases ? s.databases->size() : 0;
  std::string out = "\nCollected PostgreSQL " + base::terminalSafe(s.meta.serverVersion) + " on " +
                    base::terminalSafe(s.host) + ": " + std::to_string(databases) + " databases, " +
                    std::to_string(catalogQueries(s)) + " catalog queries, ";
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(s.meta.durationMs) / 1000);
  out += seconds;
  out += " s.\n";
  out += noQueryText
             ? "SQL text of sessions and statements: not collected (-no-query-text).\n"
             : "SQL text of sessions and statements: included, normalised (use -no-query-text to leave it out).\n";
  out += "Saved to " + base::terminalSafe(path) + " (" + sizeText(bytes) +
         "). This file is exactly what would be uploaded.\n";
  return out;
}

}  // namespace cli
