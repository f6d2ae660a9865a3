#pragma once
// The collection run: a read-only session, the server identity, the cluster
// checks, then every selected database's checks and the top statements.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "snapshot/snapshot.hpp"

namespace collect {

struct CollectOptions {
  pg::ConnConfig Config;
  std::string Databases;  // "" or "all": every database; else a comma-separated list
  std::string Client;
  std::string Email;
  bool NoQueryText = false;
  int64_t RAMBytes = 0;
  std::ostream* Progress = nullptr;  // progress lines; null prints nothing
};

base::Expected<std::unique_ptr<snapshot::Snapshot>> Collect(const CollectOptions& opts);

// Connects and sets the session up; closes the connection if the set-up fails.
base::Expected<std::unique_ptr<pg::Conn>> open(const pg::ConnConfig& cfg);
base::Status setupSession(pg::Conn& c, const pg::ConnConfig& cfg);
// Runs one check; a failure becomes a QResult with an Error.
snapshot::QResult run(pg::Conn& c, std::string_view sql);

}  // namespace collect
