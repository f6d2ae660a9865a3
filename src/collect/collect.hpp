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

// The memory the result sets of a run may hold (as pg::resultBytes counts
// it): a check whose result would pass either limit is recorded as an error
// instead, and the run goes on. Far above what any real cluster needs; they
// keep a hostile or broken server from exhausting the machine's memory.
struct ResultBudget {
  static constexpr size_t kPerCheck = size_t{64} << 20;
  static constexpr size_t kPerRun = size_t{512} << 20;
  size_t perCheck = kPerCheck;
  size_t perRun = kPerRun;
  size_t used = 0;  // by the results kept so far
};

base::Expected<std::unique_ptr<snapshot::Snapshot>> Collect(const CollectOptions& opts);

// Connects and sets the session up; closes the connection if the set-up fails.
base::Expected<std::unique_ptr<pg::Conn>> open(const pg::ConnConfig& cfg);
base::Status setupSession(pg::Conn& c, const pg::ConnConfig& cfg);
// Runs one check within the budget; a failure becomes a QResult with an Error.
snapshot::QResult run(pg::Conn& c, std::string_view sql, ResultBudget& budget);

}  // namespace collect
