// SPDX-License-Identifier: Apache-2.0
#include "cli/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/env_guard.hpp"
#include "support/tempdir.hpp"

using namespace std::chrono_literals;

namespace {

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir + "/pgpass") << "dsnhost:*:*:*:from-file\n";
    ::setenv("PGPASSFILE", (dir + "/pgpass").c_str(), 1);
    o.host = "opthost";
    o.port = "5432";
    o.user = "optuser";
    o.dbname = "postgres";
    o.sslmode = "prefer";
    o.databases = "a,b";
    o.client = "Example Corp";
    o.timeout = -5s;
    ::setenv("HOME", dir.c_str(), 1);
  }
  cli::Options o;
  testsupport::TempDir tmp;
  std::string dir = tmp.path();
  testsupport::EnvGuard env{"PGPASSWORD", "PGPASSFILE", "HOME", "PGAPPNAME", "PGCONNECT_TIMEOUT", "PGSSLCERT",
                            "PGSSLKEY", "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"};
};

}  // namespace

TEST_F(SettingsTest, OptionsThenPasswordThenDsnThenPasswordFile) {
  auto c = cli::collectOptions(o);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->config.host, "opthost");
  EXPECT_EQ(c->config.password, "");  // no matching line
  EXPECT_EQ(c->config.queryTimeout, -5s);
  EXPECT_EQ(c->config.appName, "");
  EXPECT_EQ(c->config.connectTimeout, 0s);
  EXPECT_EQ(c->config.sslCert, "");
  EXPECT_EQ(c->config.sslKey, "");
  EXPECT_EQ(c->databases, "a,b");
  EXPECT_EQ(c->client, "Example Corp");
  EXPECT_EQ(c->ramBytes, 0);

  o.dsn = "host=dsnhost";
  c = cli::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->config.host, "dsnhost");
  EXPECT_EQ(c->config.password, "from-file");  // matched after the connection string

  ::setenv("PGPASSWORD", "from-env", 1);
  c = cli::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->config.password, "from-env");

  o.dsn = "postgres://u:from-dsn@dsnhost";
  o.ram = "64";
  c = cli::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->config.password, "from-dsn");
  EXPECT_EQ(c->ramBytes, 68719476736);

  o.dsn = "postgres://u:@dsnhost";  // an empty password in the URI still lets the file speak
  c = cli::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->config.password, "from-file");
}

// The settings no option stands for come from the environment, then the
// service, then -dsn; a certificate none names, from ~/.postgresql.
TEST_F(SettingsTest, SettingsWithoutOptions) {
  std::ofstream(dir + "/services") << "[svc]\napplication_name=from-service\nconnect_timeout=7\nsslcert=/svc.crt\n"
                                   << "[bad]\nconnect_timeout=soon\n";
  ::setenv("PGSERVICEFILE", (dir + "/services").c_str(), 1);
  ::setenv("PGSYSCONFDIR", dir.c_str(), 1);
  ::setenv("PGAPPNAME", "from-env", 1);
  ::setenv("PGCONNECT_TIMEOUT", "3", 1);
  ::setenv("PGSSLKEY", "/env.key", 1);
  const struct {
    std::string dsn;
    std::string app;
    pg::Duration timeout;
    std::string cert, key;
  } cases[] = {
      {"", "from-env", 3s, "", "/env.key"},
      {"service=svc", "from-service", 7s, "/svc.crt", "/env.key"},
      {"service=svc application_name=from-dsn connect_timeout=0 sslkey=/dsn.key", "from-dsn", pg::kMaxConnectTimeout,
       "/svc.crt", "/dsn.key"},
      {"postgres://h/?service=svc&connect_timeout=1&sslcert=%2Fdsn.crt", "from-service", 2s, "/dsn.crt", "/env.key"},
  };
  for (const auto& c : cases) {
    o.dsn = c.dsn;
    auto r = cli::collectOptions(o);
    ASSERT_TRUE(r) << c.dsn << ": " << r.error().text();
    EXPECT_EQ(r->config.appName, c.app) << c.dsn;
    EXPECT_EQ(r->config.connectTimeout, c.timeout) << c.dsn;
    EXPECT_EQ(r->config.sslCert, c.cert) << c.dsn;
    EXPECT_EQ(r->config.sslKey, c.key) << c.dsn;
  }

  std::filesystem::create_directory(dir + "/.postgresql");
  std::ofstream(dir + "/.postgresql/postgresql.crt") << "certificate";
  ::unsetenv("PGSSLKEY");
  o.dsn = "";
  auto home = cli::collectOptions(o);
  ASSERT_TRUE(home) << home.error().text();
  EXPECT_EQ(home->config.sslCert, dir + "/.postgresql/postgresql.crt");
  EXPECT_EQ(home->config.sslKey, dir + "/.postgresql/postgresql.key");

  const struct {
    std::string dsn, env, text;
  } errors[] = {
      {"service=bad", "3", R"(service "bad": invalid connect_timeout "soon": not a whole number of seconds)"},
      {"connect_timeout=-", "3", R"(invalid -dsn: invalid connect_timeout "-": not a whole number of seconds)"},
      {"", "3.5", R"(PGCONNECT_TIMEOUT: invalid connect_timeout "3.5": not a whole number of seconds)"},
  };
  for (const auto& e : errors) {
    o.dsn = e.dsn;
    ::setenv("PGCONNECT_TIMEOUT", e.env.c_str(), 1);
    auto r = cli::collectOptions(o);
    ASSERT_FALSE(r) << e.text;
    EXPECT_EQ(r.error().text(), e.text);
  }
}

TEST_F(SettingsTest, Errors) {
  const struct {
    bool upload;
    std::string email, dsn, ram, text;
    std::string port = "5432";
  } cases[] = {
      {true, "ops", "", "", "-upload needs -email: the report link is sent to that address"},
      {true, "", "bad", "", "-upload needs -email: the report link is sent to that address"},
      {false, "", "bad", "", "invalid -dsn: expected key=value, got \"bad\""},
      {false, "", "postgres://u:pw@h:x", "", "invalid -dsn: parse \"postgres://u:xxxxx@h:x\": invalid port \":x\" after host"},
      {true, "@", "", "1e3", "invalid -ram: cannot parse \"1e3\" (use e.g. 32GB)"},
      // A port no socket can have, from wherever it came; a dialler would wrap 70000 round to 4464.
      {false, "", "", "", "invalid port \"70000\": not in 1-65535", "70000"},
      {false, "", "", "", "invalid port \"0\": not in 1-65535", "0"},
      {false, "", "port=-1", "", "invalid port \"-1\": not in 1-65535"},
      {false, "", "postgres://h:65536/db", "", "invalid port \"65536\": not in 1-65535"},
      {false, "", "", "", "invalid port \"99999999999999999999\": not in 1-65535", "99999999999999999999"},
  };
  for (const auto& c : cases) {
    o.port = c.port;
    o.upload = c.upload;
    o.email = c.email;
    o.dsn = c.dsn;
    o.ram = c.ram;
    auto r = cli::collectOptions(o);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.text);
  }
}

TEST_F(SettingsTest, PortsInRangeAndServiceNames) {
  for (const char* port : {"1", "65535", "05432", "+5432", "postgresql", ""}) {
    o.port = port;
    auto c = cli::collectOptions(o);
    ASSERT_TRUE(c) << port << ": " << c.error().text();
    EXPECT_EQ(c->config.port, port);
  }
}

TEST(ParseSize, Values) {
  const struct {
    const char* in;
    int64_t bytes;
  } cases[] = {
      {"64GB", 68719476736},   {"64 gb", 68719476736},    {" \t64g\r\n ", 68719476736}, {"64", 68719476736},
      {"1.5k", 1536},          {"1.5KB", 1536},            {"512MB", 536870912},         {"512 m", 536870912},
      {"0.5", 536870912},      {".5", 536870912},          {"1.", 1073741824},           {"100b", 100},
      {"1.7b", 1},             {"1TB", 1099511627776},     {"2t", 2199023255552},        {"0", 0},
      {"8388607TB", 9223370937343148032},
  };
  for (const auto& c : cases) {
    auto v = cli::parseSize(c.in);
    ASSERT_TRUE(v.has_value()) << c.in << ": " << v.error().text();
    EXPECT_EQ(*v, c.bytes) << c.in;
  }
}

TEST(ParseSize, Errors) {
  const struct {
    std::string in;
    std::string text;
  } cases[] = {
      {"64GiB", R"(cannot parse "64GiB" (use e.g. 32GB))"},
      {"-1GB", R"(cannot parse "-1GB" (use e.g. 32GB))"},
      {"1e3", R"(cannot parse "1e3" (use e.g. 32GB))"},
      {".", R"(cannot parse "." (use e.g. 32GB))"},
      {"1.2.3", R"(cannot parse "1.2.3" (use e.g. 32GB))"},
      {"", R"(cannot parse "" (use e.g. 32GB))"},
      {"GB", R"(cannot parse "GB" (use e.g. 32GB))"},
      {"6 4GB", R"(cannot parse "6 4GB" (use e.g. 32GB))"},
      {"64\vGB", R"(cannot parse "64\vGB" (use e.g. 32GB))"},
      {"\xd9\xa4GB", R"(cannot parse "٤GB" (use e.g. 32GB))"},
      {"1" + std::string(400, '0'), "cannot parse \"1" + std::string(400, '0') + "\" (use e.g. 32GB)"},
      {"8388608TB", R"("8388608TB" is too large)"},
      {"99999999999999999999b", R"("99999999999999999999b" is too large)"},
  };
  for (const auto& c : cases) {
    auto v = cli::parseSize(c.in);
    ASSERT_FALSE(v.has_value()) << c.in;
    EXPECT_EQ(v.error().text(), c.text);
  }
}

TEST(ParseSize, OverlongTextIsRefusedNotACrash) {
  EXPECT_EQ(cli::parseSize(std::string(1022, '0') + "1b").value_or(-1), 1);
  EXPECT_FALSE(cli::parseSize(std::string(1023, '0') + "1b").has_value());
  EXPECT_FALSE(cli::parseSize(std::string(130000, '0') + "1b").has_value());
}

// The service comes over the environment (and the defaults), under the
// options given and the connection string; the password file is matched
// against the settings the service gave.
TEST_F(SettingsTest, ServicePrecedence) {
  testsupport::EnvGuard serviceEnv{"PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"};
  std::ofstream(dir + "/services") << "[db1]\nhost=svchost\nport=6000\ndbname=svcdb\nuser=svcuser\npassword=svc-pw\n"
                                      "[db2]\nhost=dsnhost\n";
  ::setenv("PGSERVICEFILE", (dir + "/services").c_str(), 1);
  ::setenv("PGSYSCONFDIR", (dir + "/none").c_str(), 1);
  ::setenv("PGPASSWORD", "from-env", 1);
  const struct {
    const char* name;
    std::string pgservice;
    std::set<std::string> given;
    std::string dsn;
    std::string host, port, user, database, password;
  } cases[] = {
      {"no service", "", {}, "", "opthost", "5432", "optuser", "postgres", "from-env"},
      {"PGSERVICE", "db1", {}, "", "svchost", "6000", "svcuser", "svcdb", "svc-pw"},
      {"options given", "db1", {"host", "user"}, "", "opthost", "6000", "optuser", "svcdb", "svc-pw"},
      {"connection string", "db1", {}, "host=dsnhost password=dsn-pw", "dsnhost", "6000", "svcuser", "svcdb",
       "dsn-pw"},
      {"service key beats PGSERVICE", "db1", {}, "service=db2", "dsnhost", "5432", "optuser", "postgres", "from-env"},
      {"service parameter of a URI", "", {}, "postgres://u@/?service=db2", "dsnhost", "5432", "u", "postgres",
       "from-env"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("PGSERVICE", c.pgservice.c_str(), 1);
    o.given = c.given;
    o.dsn = c.dsn;
    auto got = cli::collectOptions(o);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->config.host, c.host);
    EXPECT_EQ(got->config.port, c.port);
    EXPECT_EQ(got->config.user, c.user);
    EXPECT_EQ(got->config.database, c.database);
    EXPECT_EQ(got->config.password, c.password);
  }

  // Without PGPASSWORD the file speaks, for the host the service named.
  ::unsetenv("PGPASSWORD");
  o.given = {};
  o.dsn = "service=db2";
  auto fromFile = cli::collectOptions(o);
  ASSERT_TRUE(fromFile) << fromFile.error().text();
  EXPECT_EQ(fromFile->config.password, "from-file");

  const struct {
    std::string pgservice, dsn, error;
  } errors[] = {
      {"nosuch", "", "service \"nosuch\" not found in " + dir + "/services, " + dir + "/none/pg_service.conf"},
      {"db1", "service=nosuch", "service \"nosuch\" not found in " + dir + "/services, " + dir + "/none/pg_service.conf"},
      {"nosuch", "service=db1 bad", "invalid -dsn: expected key=value, got \"bad\""},
  };
  for (const auto& e : errors) {
    ::setenv("PGSERVICE", e.pgservice.c_str(), 1);
    o.dsn = e.dsn;
    auto got = cli::collectOptions(o);
    ASSERT_FALSE(got) << e.error;
    EXPECT_EQ(got.error().text(), e.error);
  }
}
