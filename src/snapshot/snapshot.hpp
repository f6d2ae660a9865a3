// SPDX-License-Identifier: Apache-2.0
#pragma once
// The snapshot document in memory: what one collection run found.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/program.hpp"
#include "pg/result.hpp"

namespace snapshot {

struct Options {
  bool noQueryText = false;
  int64_t ramBytes = 0;  // omitted when 0
};

struct Meta {
  std::string serverVersion;
  int64_t versionNum = 0;
  bool inRecovery = false;
  bool superuser = false;
  bool statsPriv = false;
  std::string connectedAs;
  bool tls = false;
  int64_t durationMs = 0;
};

struct QError {
  std::string code;  // the SQLSTATE; omitted when empty
  std::string message;
};

// The outcome of one query: its result set or its error, never both.
using QResult = std::expected<pg::Result, QError>;

// Members are written sorted by key in byte order, which std::map gives.
using Results = std::map<std::string, QResult>;

struct Database {
  std::string name;
  std::string error;               // omitted when empty
  std::optional<Results> results;  // omitted when absent or empty
};

struct Snapshot {
  int64_t format = 1;
  std::string collector = std::string(base::kProgramName) + " " + std::string(base::kVersion);
  std::string collectedAt;
  std::string host;
  std::string client;  // omitted when empty
  std::string email;   // omitted when empty
  snapshot::Options options;
  snapshot::Meta meta;
  Results cluster;
  std::optional<std::vector<Database>> databases;  // null when none visited
};

}  // namespace snapshot
