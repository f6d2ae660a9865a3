// SPDX-License-Identifier: Apache-2.0
#pragma once
// The test server for the inspector's tests: connections as its superuser,
// databases of a test's own, and snapshots the collector takes of it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "collect/collect.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/review/sql_text.hpp"
#include "pg/conn.hpp"
#include "snapshot/snapshot_json.hpp"
#include "support/testenv.hpp"

namespace inspecttest {

inline pg::Conn superuserOn(const std::string& db, const char* port = "PGTEST_PORT") {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.port = testenv::fact(port);
  cfg.database = db;
  auto c = pg::Conn::connect(cfg);
  if (!c) throw std::runtime_error("connect to " + db + ": " + c.error().text());
  return std::move(*c);
}

inline void exec(pg::Conn& c, const std::string& sql) {
  auto done = c.exec(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().text();
}

// A database of the test's own, dropped at the end.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(std::string name) : name_(std::move(name)) {
    pg::Conn c = superuserOn("postgres");
    exec(c, "drop database if exists " + inspect::quoteIdent(name_) + " with (force)");
    exec(c, "create database " + inspect::quoteIdent(name_));
  }
  ~ScratchDatabase() {
    pg::Conn c = superuserOn("postgres");
    auto dropped = c.exec("drop database if exists " + inspect::quoteIdent(name_) + " with (force)");
    EXPECT_TRUE(dropped) << dropped.error().text();
  }
  const std::string& name() const { return name_; }
  void run(const std::string& sql) const {
    pg::Conn c = superuserOn(name_);
    exec(c, sql);
  }

 private:
  std::string name_;
};

// The snapshot the collector takes through config of the chosen databases
// ("," for none), as the inspector reads it.
inline inspect::Document snapshotThrough(pg::ConnConfig config, const std::string& databases) {
  collect::CollectOptions o;
  o.config = std::move(config);
  o.databases = databases;
  auto s = collect::collect(o);
  if (!s) throw std::runtime_error("collect: " + s.error().text());
  auto doc = inspect::parseSnapshot(snapshot::marshalJson(*s));
  if (!doc) throw std::runtime_error("read: " + doc.error().text());
  return std::move(*doc);
}

// The same over TCP; port and user name the facts of the server and the role.
inline inspect::Document snapshotOf(const std::string& databases, const char* port = "PGTEST_PORT",
                                    const char* user = "PGTEST_SUPERUSER") {
  pg::ConnConfig config = testenv::primaryTcp();
  config.port = testenv::fact(port);
  config.user = testenv::fact(user);
  return snapshotThrough(std::move(config), databases);
}

}  // namespace inspecttest
