// SPDX-License-Identifier: Apache-2.0
// A run as the test server's certificate role (tests/env/hooks/30-tls.sh),
// its certificate and key named wherever a PostgreSQL user names them, or
// found in ~/.postgresql: in with them, refused by the server without them,
// and a key that others may read refused before the run connects.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::json;
using testsupport::WorkDir;

TEST(ClientCertRun, FromEverySourceAndNone) {
  const std::string cert = testenv::fact("PGTEST_CLIENT_CERT");
  const std::string key = testenv::fact("PGTEST_CLIENT_KEY");
  const std::string role = testenv::fact("PGTEST_CERT_USER");
  const std::string server = "host=" + testenv::fact("PGTEST_HOST") + " port=" + testenv::fact("PGTEST_PORT") +
                             " user=" + role + " sslmode=require";
  const std::string uri = "postgres://" + role + "@" + testenv::fact("PGTEST_HOST") + ":" +
                          testenv::fact("PGTEST_PORT") + "/postgres?sslmode=require";
  const std::string failed = "brivane-ostrel: connect to " + testenv::fact("PGTEST_HOST") + ":" +
                             testenv::fact("PGTEST_PORT") + "/postgres as " + role + ": ";
  std::string services = "[cert]\n";
  for (char ch : server + " sslcert=" + cert + " sslkey=" + key) services += ch == ' ' ? '\n' : ch;

  const struct {
    const char* name;
    std::string dsn;
    std::vector<std::string> env;
    mode_t homeKey;   // copies of the files in ~/.postgresql, the key with this mode; 0: none
    std::string err;  // after "connect to …: "; empty: the run succeeds over TLS as the role
  } cases[] = {
      {"connection string", server + " sslcert=" + cert + " sslkey=" + key, {}, 0, ""},
      {"URI", uri + "&sslcert=" + cert + "&sslkey=" + key, {}, 0, ""},
      {"environment", server, {"PGSSLCERT=" + cert, "PGSSLKEY=" + key}, 0, ""},
      {"service", "", {"PGSERVICE=cert"}, 0, ""},
      {"home directory", server, {}, 0600, ""},
      {"none", server, {}, 0, "FATAL: connection requires a valid client certificate (SQLSTATE 28000)"},
      {"home directory, key readable by all", server, {}, 0644, "sslkey \"HOME/.postgresql/postgresql.key\" has group or "
       "world access; it must be u=rw (0600) or less, or u=rw,g=r (0640) or less if owned by root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    wd.write("services.conf", services + "\n");
    if (c.homeKey != 0) {
      std::filesystem::create_directory(wd / ".postgresql");
      std::filesystem::copy_file(cert, wd / ".postgresql/postgresql.crt");
      std::filesystem::copy_file(key, wd / ".postgresql/postgresql.key");
      ::chmod((wd / ".postgresql/postgresql.key").c_str(), c.homeKey);
    }
    std::vector<std::string> env = {"PGSERVICEFILE=" + (wd / "services.conf"), "PGSYSCONFDIR=" + (wd / "etc")};
    env.insert(env.end(), c.env.begin(), c.env.end());
    auto r = testsupport::runIn(wd, {"-dsn", c.dsn, "-databases", ","}, env);
    if (!c.err.empty()) {
      std::string err = c.err;
      if (auto at = err.find("HOME"); at != std::string::npos) err.replace(at, 4, wd.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, failed + err + "\n");
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    std::string snapshot;
    for (const std::string& e : wd.entries()) {
      if (e.ends_with(".json")) snapshot = wd.read(e);
    }
    const json doc = json::parse(snapshot);
    EXPECT_EQ(doc["meta"]["connected_as"], role);
    EXPECT_EQ(doc["meta"]["tls"], true);
  }
}

}  // namespace
