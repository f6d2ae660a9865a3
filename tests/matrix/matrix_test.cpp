// SPDX-License-Identifier: Apache-2.0
// The built program end to end against the server version that tests/matrix/run
// has started: on the primary and on its standby, as a superuser and as a
// member of pg_monitor, every check that applies runs and answers, the texts
// that depend on the version (checkpoints, top_queries) included; and each
// password method logs in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "collect/queries.hpp"
#include "support/child.hpp"
#include "support/tempdir.hpp"
#include "support/testenv.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testenv::fact;
using Names = std::set<std::string>;

struct Case {
  std::string name;
  const char* port;  // fact holding the server's port
  const char* user;  // fact holding the role
  bool password;     // logs in with PGTEST_PW_PASSWORD
  bool standby;
  bool superuser;
  bool statsPriv;
  Names failing;  // checks the role may not run, as "database/check" ("cluster/check")
};

// A role without pg_read_all_stats may not size a database it cannot connect to.
const Names kPlainRoleFailing = {"cluster/serverinfo"};

struct Outcome {
  int status = -1;
  std::string err;
  json doc;
};

// Runs the program with nothing of this process's environment but what the
// case gives it, and reads the one snapshot file it wrote.
Outcome collectWith(const Case& c) {
  testsupport::TempDir tmp;
  const fs::path out = tmp.path();
  std::vector<std::string> args = {OSTREL_BINARY, "-host", fact("PGTEST_HOST"), "-port", fact(c.port),
                                   "-user", fact(c.user), "-out", out.string()};
  std::vector<std::string> env = {"PGPASSFILE=" + (out / "no-pgpass").string()};
  if (c.password) env.push_back("PGPASSWORD=" + fact("PGTEST_PW_PASSWORD"));

  auto cstrings = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argv = cstrings(args), envp = cstrings(env);
  auto child = testsupport::runChild(
      [&] {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      },
      "");

  Outcome o{child.status, child.err, nullptr};
  std::vector<fs::path> files(fs::directory_iterator(out), fs::directory_iterator{});
  if (files.size() == 1) o.doc = json::parse(std::ifstream(files[0]), nullptr, false);
  else ADD_FAILURE() << files.size() << " files in " << out;
  return o;
}

Names keys(const json& object) {
  Names k;
  for (const auto& [key, value] : object.items()) k.insert(key);
  return k;
}

Names names(const std::vector<collect::Check>& table, const Names& leftOut = {}) {
  Names k;
  for (const auto& c : table)
    if (!leftOut.contains(c.name)) k.insert(c.name);
  return k;
}

// Every stored outcome that is an error, under "database/check", with its error.
json failures(json& doc) {
  json f = json::object();
  auto collectFrom = [&](const std::string& where, json& results) {
    for (auto& [check, outcome] : results.items())
      if (outcome.contains("error")) f[where + "/" + check] = outcome["error"];
  };
  collectFrom("cluster", doc["cluster"]);
  for (auto& db : doc["databases"])
    if (db.contains("results")) collectFrom(db["name"].get<std::string>(), db["results"]);
  return f;
}

TEST(Matrix, EveryCheckAnswersOnPrimaryAndStandbyForEveryLogin) {
  const std::vector<Case> cases = {
      {"primary as superuser", "PGTEST_PORT", "PGTEST_ADMIN_USER", false, false, true, true, {}},
      {"primary as monitor", "PGTEST_PORT", "PGTEST_MONITOR_USER", false, false, false, true, {}},
      {"standby as superuser", "PGTEST_STANDBY_PORT", "PGTEST_ADMIN_USER", false, true, true, true, {}},
      {"standby as monitor", "PGTEST_STANDBY_PORT", "PGTEST_MONITOR_USER", false, true, false, true, {}},
      {"primary with SCRAM", "PGTEST_PORT", "PGTEST_PW_SCRAM_USER", true, false, false, false, kPlainRoleFailing},
      {"primary with MD5", "PGTEST_PORT", "PGTEST_PW_MD5_USER", true, false, false, false, kPlainRoleFailing},
      {"primary with a cleartext password", "PGTEST_PORT", "PGTEST_PW_CLEAR_USER", true, false, false, false,
       kPlainRoleFailing},
  };
  const long long version = std::stoll(fact("PGTEST_VERSION"));
  const std::string locked = fact("PGTEST_LOCKED_DB");
  const std::vector<std::string> databases = {fact("PGTEST_CLEAN_DB"), fact("PGTEST_FAULTS_DB"), locked, "postgres"};

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = collectWith(c);
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_TRUE(o.doc.is_object()) << "the snapshot is no JSON object";

    json& meta = o.doc["meta"];
    EXPECT_EQ(meta["version_num"], version);
    EXPECT_TRUE(meta["server_version"].get<std::string>().starts_with(std::to_string(version / 10000) + "."))
        << meta["server_version"];
    EXPECT_EQ(meta["in_recovery"], c.standby);
    EXPECT_EQ(meta["superuser"], c.superuser);
    EXPECT_EQ(meta["stats_priv"], c.statsPriv);
    EXPECT_EQ(meta["connected_as"], fact(c.user));

    Names leftOut = {c.standby ? "repl_primary" : "repl_standby"};
    if (!c.superuser) leftOut.insert({"hba", "md5_roles"});
    Names cluster = names(collect::clusterChecks(), leftOut);
    cluster.insert("top_queries");
    EXPECT_EQ(keys(o.doc["cluster"]), cluster);
    EXPECT_FALSE(o.doc["cluster"]["top_queries"]["result"]["rows"].empty());

    std::vector<std::string> visited;
    for (auto& db : o.doc["databases"]) {
      const std::string name = db["name"];
      SCOPED_TRACE(name);
      visited.push_back(name);
      if (name == locked && !c.superuser) {
        EXPECT_TRUE(db.contains("error") && !db.contains("results")) << db.dump();
      } else {
        EXPECT_FALSE(db.contains("error")) << db["error"];
        EXPECT_EQ(keys(db["results"]), names(collect::databaseChecks()));
      }
    }
    EXPECT_EQ(visited, databases);

    const json failed = failures(o.doc);
    EXPECT_EQ(keys(failed), c.failing) << failed.dump(1);
  }
}

}  // namespace
