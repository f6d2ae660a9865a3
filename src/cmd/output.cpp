#include "cmd/output.hpp"

#include <cstdio>

#include "base/quote.hpp"
#include "cmd/conn.hpp"
#include "cmd/options.hpp"

namespace cmd {

std::string snapshotFileName(const std::string& host, const std::tm& t) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &t);
  return std::string(kProgram) + "-" + safeName(host) + "-" + stamp + ".json";
}

int64_t catalogQueries(const snapshot::Snapshot& s) {
  int64_t n = static_cast<int64_t>(s.Cluster.size());
  if (s.Databases) {
    for (const snapshot::Database& d : *s.Databases) n += d.Results ? static_cast<int64_t>(d.Results->size()) : 0;
  }
  return n;
}

std::string summaryText(const snapshot::Snapshot& s, bool noQueryText, const std::string& path, int64_t bytes) {
  std::size_t databases = s.Databases ? s.Databases->size() : 0;
  std::string out = "\nCollected PostgreSQL " + base::terminalSafe(s.Meta.ServerVersion) + " on " +
                    base::terminalSafe(s.Host) + ": " +
                    std::to_string(databases) + " databases, " + std::to_string(catalogQueries(s)) +
                    " catalog queries, ";
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(s.Meta.DurationMS) / 1000);
  out += seconds;
  out += " s.\n";
  out += noQueryText
             ? "SQL text of sessions and statements: not collected (-no-query-text).\n"
             : "SQL text of sessions and statements: included, normalised (use -no-query-text to leave it out).\n";
  out += "Saved to " + base::terminalSafe(path) + " (" + sizeText(bytes) +
         "). This file is exactly what would be uploaded.\n";
  return out;
}

}  // namespace cmd
