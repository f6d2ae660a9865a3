#pragma once
// The snapshot document in memory and its exact JSON form.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pg/result.hpp"

namespace snapshot {

struct Options {
  bool NoQueryText = false;
  int64_t RAMBytes = 0;  // omitted when 0
};

struct Meta {
  std::string ServerVersion;
  int64_t VersionNum = 0;
  bool InRecovery = false;
  bool Superuser = false;
  bool StatsPriv = false;
  std::string ConnectedAs;
  bool TLS = false;
  int64_t DurationMS = 0;
};

struct QError {
  std::string Code;  // omitted when empty
  std::string Message;
};

// The outcome of one query: exactly one of the two is set.
struct QResult {
  std::unique_ptr<pg::Result> Result;
  std::unique_ptr<QError> Error;
};

// Members are written sorted by key in byte order, which std::map gives.
using Results = std::map<std::string, QResult>;

struct Database {
  std::string Name;
  std::string Error;               // omitted when empty
  std::optional<snapshot::Results> Results;  // omitted when absent or empty
};

struct Snapshot {
  int64_t Format = 1;
  std::string Collector = "brivane-ostrel 1.0.0";
  std::string CollectedAt;
  std::string Host;
  std::string Client;  // omitted when empty
  std::string Email;   // omitted when empty
  snapshot::Options Options;
  snapshot::Meta Meta;
  Results Cluster;
  std::optional<std::vector<Database>> Databases;  // null when none visited
};

// The document's bytes, written in one pass into one buffer.
std::string MarshalJSON(const Snapshot& s);

}  // namespace snapshot
