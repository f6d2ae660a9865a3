// SPDX-License-Identifier: Apache-2.0
// Servers named in a connection service file, against the test server's
// password roles: the service chosen by PGSERVICE or by the connection
// string, the password from the service or from the password file, and the
// errors of an unknown service or a malformed file, which show no password.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::json;
using testsupport::WorkDir;

TEST(ServiceFile, NamesTheServerEndToEnd) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::string port = testenv::fact("PGTEST_PORT");
  const std::string clean = testenv::fact("PGTEST_CLEAN_DB");
  const std::string scram = testenv::fact("PGTEST_PW_SCRAM_USER");
  const std::string md5 = testenv::fact("PGTEST_PW_MD5_USER");
  const std::string right = testenv::fact("PGTEST_PW_PASSWORD");
  const std::string wrong = "wrong-pw-7";
  const std::string server = "host=" + host + "\nport=" + port + "\ndbname=" + clean + "\n";
  const std::string services = "# the test server\n[scram]\n" + server + "user=" + scram + "\npassword=" + right +
                               "\n\n[md5]\n" + server + "user=" + md5 + "\n\n[wrong]\n" + server + "user=" + scram +
                               "\npassword=" + wrong + "\n";
  const std::string pgpass = host + ":" + port + ":" + clean + ":" + md5 + ":" + right + "\n";

  const struct {
    const char* name;
    std::vector<std::string> args, env;
    std::string role;  // who logs in; empty when the run fails
    std::string err;   // standard error of a failed run, after "brivane-ostrel: "
  } cases[] = {
      {"PGSERVICE, password from the service", {}, {"PGSERVICE=scram"}, scram, ""},
      {"service key of -dsn", {"-dsn", "service=scram"}, {}, scram, ""},
      {"service parameter of a -dsn URI", {"-dsn", "postgres:///?service=md5"}, {}, md5, ""},
      {"PGSERVICE, password from the password file", {}, {"PGSERVICE=md5"}, md5, ""},
      {"wrong password in the service", {}, {"PGSERVICE=wrong"}, "",
       "connect to " + host + ":" + port + "/" + clean + " as " + scram + ": FATAL: password authentication failed for user \"" + scram + "\" (SQLSTATE 28P01)"},
      {"unknown service", {"-dsn", "service=nosuch"}, {"PGSERVICE=scram"}, "", "service \"nosuch\" not found in SERVICES, ETC/pg_service.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    wd.write("services.conf", services);
    wd.write("pgpass", pgpass);
    std::vector<std::string> env = {"PGSERVICEFILE=" + (wd / "services.conf"), "PGSYSCONFDIR=" + (wd / "etc"),
                                    "PGPASSFILE=" + (wd / "pgpass")};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const std::vector<std::string> before = wd.entries();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-databases", clean});
    auto r = testsupport::runIn(wd, args, env);
    if (c.role.empty()) {
      std::string err = c.err;
      if (auto at = err.find("SERVICES"); at != std::string::npos) err.replace(at, 8, wd / "services.conf");
      if (auto at = err.find("ETC"); at != std::string::npos) err.replace(at, 3, wd / "etc");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "brivane-ostrel: " + err + "\n");
      EXPECT_EQ(wd.entries(), before);
    } else {
      ASSERT_EQ(r.status, 0) << r.err;
      std::string snapshot;
      for (const std::string& e : wd.entries()) {
        if (e.ends_with(".json")) snapshot = wd.read(e);
      }
      const json doc = json::parse(snapshot);
      EXPECT_EQ(doc["host"], host);
      EXPECT_EQ(doc["meta"]["connected_as"], c.role);
      ASSERT_EQ(doc["databases"].size(), 1u);
      EXPECT_FALSE(doc["databases"][0].contains("error")) << doc["databases"][0]["error"];
    }
    for (const std::string& secret : {right, wrong}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
    }
  }
}

// A malformed line is named by its file and number, never shown: it may hold
// a password.
TEST(ServiceFile, MalformedFileEndsTheRun) {
  WorkDir wd;
  wd.write("services.conf", "[db1]\nhost=" + testenv::fact("PGTEST_HOST") + "\npassword s3cret-pw\n");
  auto r = testsupport::runIn(wd, {}, {"PGSERVICEFILE=" + (wd / "services.conf"), "PGSERVICE=db1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "brivane-ostrel: syntax error in service file \"" + (wd / "services.conf") + "\", line 3\n");
  EXPECT_EQ(wd.entries(), std::vector<std::string>{"services.conf"});
}

}  // namespace
