// SPDX-License-Identifier: Apache-2.0
#include "pgenv/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/env_guard.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

TEST(DefaultHost, FirstDirectoryWithASocketFile) {
  testsupport::TempDir tmp;
  const std::string& root = tmp.path();
  const std::string a = root + "/a", b = root + "/b", missing = root + "/missing";
  fs::create_directories(a);
  fs::create_directories(b);
  std::ofstream(a + "/s.PGSQL.5432");  // no leading dot: not a socket name
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), "localhost");
  std::ofstream(b + "/.s.PGSQL.5433");
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), b);
  std::ofstream(a + "/.s.PGSQL.5432.lock");
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), a);
}

TEST(EnvOr, EmptyCountsAsUnset) {
  ::unsetenv("OSTREL_TEST_VAR");
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "", 1);
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "v", 1);
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "v");
  ::unsetenv("OSTREL_TEST_VAR");
}

TEST(ApplyEnvironment, SettingsWithoutAnOption) {
  testsupport::EnvGuard env{"PGPASSWORD", "PGAPPNAME", "PGCONNECT_TIMEOUT", "PGSSLCERT", "PGSSLKEY"};
  pg::ConnConfig cfg;
  cfg.appName = "kept";
  ::setenv("PGAPPNAME", "", 1);  // empty counts as unset
  ASSERT_TRUE(pgenv::applyEnvironment(cfg));
  EXPECT_EQ(cfg.appName, "kept");
  EXPECT_EQ(cfg.connectTimeout, pg::Duration::zero());

  ::setenv("PGPASSWORD", "pw", 1);
  ::setenv("PGAPPNAME", "nightly audit", 1);
  ::setenv("PGCONNECT_TIMEOUT", "1", 1);
  ::setenv("PGSSLCERT", "/c.pem", 1);
  ::setenv("PGSSLKEY", "/k.pem", 1);
  ASSERT_TRUE(pgenv::applyEnvironment(cfg));
  EXPECT_EQ(cfg.password, "pw");
  EXPECT_EQ(cfg.appName, "nightly audit");
  EXPECT_EQ(cfg.connectTimeout, std::chrono::seconds(2));
  EXPECT_EQ(cfg.sslCert, "/c.pem");
  EXPECT_EQ(cfg.sslKey, "/k.pem");

  ::setenv("PGCONNECT_TIMEOUT", "10s", 1);
  auto bad = pgenv::applyEnvironment(cfg);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), R"(PGCONNECT_TIMEOUT: invalid connect_timeout "10s": not a whole number of seconds)");
}

TEST(ClientCertDefaults, FromTheHomeDirectoryWhenPresent) {
  testsupport::TempDir tmp;
  testsupport::EnvGuard env{"HOME"};
  const std::string dir = tmp.path() + "/.postgresql";
  const std::string crt = dir + "/postgresql.crt", key = dir + "/postgresql.key";
  auto with = [](std::string cert, std::string k) {
    pg::ConnConfig c;
    c.sslCert = std::move(cert);
    c.sslKey = std::move(k);
    pgenv::applyClientCertDefaults(c);
    return std::pair{c.sslCert, c.sslKey};
  };
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(with("", ""), P("", ""));  // no HOME
  ::setenv("HOME", tmp.path().c_str(), 1);
  EXPECT_EQ(with("", ""), P("", ""));
  EXPECT_EQ(with("", "/k.pem"), P("", "/k.pem"));  // a key alone is of no use, and stays as it is
  EXPECT_EQ(with("/c.pem", ""), P("/c.pem", key));
  fs::create_directories(dir);
  std::ofstream(crt) << "certificate";
  EXPECT_EQ(with("", ""), P(crt, key));
  EXPECT_EQ(with("", "/k.pem"), P(crt, "/k.pem"));
  EXPECT_EQ(with("/c.pem", "/k.pem"), P("/c.pem", "/k.pem"));
}
