// SPDX-License-Identifier: Apache-2.0
#pragma once
// The collection run: a read-only session, the server identity, the cluster
// checks, then every selected database's checks and the top statements.
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "collect/batch.hpp"
#include "snapshot/snapshot.hpp"

namespace collect {

struct CollectOptions {
  pg::ConnConfig config;
  std::string databases;  // "" or "all": every database; else a comma-separated list
  std::string client;
  std::string email;
  bool noQueryText = false;
  int64_t ramBytes = 0;
  std::ostream* progress = nullptr;  // progress lines; null prints nothing
};

base::Expected<snapshot::Snapshot> collect(const CollectOptions& opts);

// Connects and sets the read-only, time-limited session up; the only kind of
// session the collector opens.
base::Expected<pg::Conn> openSession(const pg::ConnConfig& cfg);
base::Expected<void> setupSession(pg::Conn& c, const pg::ConnConfig& cfg);
// The statements of that set-up, one simple query. The run sends them in
// the flight of what follows them (the identity, a database's checks),
// and keeps nothing that answered behind a set-up that failed.
std::string setupSql(const pg::ConnConfig& cfg);
// The databases a run visits from the -databases text: "" and exactly "all"
// give the empty set, which selects every database. Anything else is split at
// every comma and each piece trimmed of Unicode white space, so "," selects
// one database named "" (that is, none).
std::set<std::string> selection(std::string_view databases);

}  // namespace collect
