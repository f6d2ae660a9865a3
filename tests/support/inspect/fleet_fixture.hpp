// SPDX-License-Identifier: Apache-2.0
#pragma once
// Hand-made snapshots of a fleet: a server by host and port, at a time,
// with the few figures a fleet's overview and history read.
#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "base/gzip.hpp"
#include "support/inspect/snapshot_fixture.hpp"

namespace inspecttest {

inline constexpr int64_t kDay = 86400;

struct Shot {
  std::string host = "db1.example.com";
  std::optional<std::string> port = "5432";  // none: the settings hold no port
  std::optional<std::string> clusterName{}, dataDirectory{};
  int64_t at = 1'700'000'000;  // seconds since 1970
  std::string started = "2025-01-01 00:00:00+00";
  int64_t xidAge = 1'000'000;
  std::string size = "100 MB";
  int64_t commits = 1000;
  std::string statsReset = "2025-01-01";
  bool fsyncOff = false;  // a critical finding
};

inline std::string isoTime(int64_t at) {
  std::time_t t = at;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

inline snapshot::Snapshot fleetShot(const Shot& s) {
  snapshot::Snapshot out = primary();
  out.host = s.host;
  out.collectedAt = isoTime(s.at);
  Rows settings;
  if (s.port) settings.push_back({"port", *s.port, "", "configuration file"});
  settings.push_back({"fsync", s.fsyncOff ? "off" : "on", "", "default"});
  if (s.clusterName) settings.push_back({"cluster_name", *s.clusterName, "", "configuration file"});
  if (s.dataDirectory) settings.push_back({"data_directory", *s.dataDirectory, "", "override"});
  out.cluster["settings"] = ok({"name", "setting", "unit", "source"}, std::move(settings));
  out.cluster["serverinfo"] = ok({"full", "started", "up", "total", "me"}, {{"PostgreSQL 16.4", s.started, "1", "5", "1"}});
  out.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{"shop", std::to_string(s.xidAge), "1"}});
  std::string c = std::to_string(s.commits);
  out.cluster["dbstats"] = ok({"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks", "temp_files",
                               "temp_bytes", "stats_reset"},
                              {{"shop", c, "1", c, "1", "0", "0", "0", s.statsReset}});
  out.cluster["connections"] = ok({"total", "active", "idle", "idle_tx", "max_conn", "reserved"}, {{"7", "1", "6", "0", "100", "3"}});
  (*addDatabase(out, "shop").results)["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{s.size, "UTF8", "C", ""}});
  return out;
}

// Writes the shot's snapshot to path, compressed when the name ends in .gz.
inline void writeShot(const std::string& path, const Shot& s) {
  std::string json = snapshot::marshalJson(fleetShot(s));
  std::ofstream(path, std::ios::binary) << (path.ends_with(".gz") ? *base::gzip(json) : json);
}

}  // namespace inspecttest
