// SPDX-License-Identifier: Apache-2.0
#include "pgenv/service_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/file.hpp"
#include "support/env_guard.hpp"
#include "support/tempdir.hpp"

namespace {

using Settings = pgenv::ServiceSettings;

class ServiceFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("PGSYSCONFDIR", (dir + "/etc").c_str(), 1);
    std::filesystem::create_directory(dir + "/etc");
  }
  void write(const std::string& name, const std::string& content) { std::ofstream(dir + "/" + name) << content; }

  testsupport::TempDir tmp;
  std::string dir = tmp.path();
  testsupport::EnvGuard env{"PGSERVICEFILE", "PGSYSCONFDIR", "HOME"};
};

}  // namespace

TEST_F(ServiceFileTest, SectionsCommentsAndValues) {
  write(".pg_service.conf",
        "# servers of the shop\n"
        "host=outside-any-section\n"
        "[db1]\n"
        "host=db1.example.com\r\n"
        "  port=5433  \n"
        "\n"
        "   # indented comment\n"
        "password=p=w #not a comment\n"
        "user=\n"
        "host=second-wins-not\n"
        "application_name=kept as written\n"
        "[db2]\n"
        "not a setting, but only db2 is the worse for it\n"
        "[ spaced ]\n"
        "dbname=app\n"
        "[db1]\n"
        "host=a later section of the same name\n");
  const struct {
    std::string name;
    Settings want;
  } cases[] = {
      {"db1",
       {{"host", "db1.example.com"},
        {"port", "5433"},
        {"password", "p=w #not a comment"},
        {"user", ""},
        {"application_name", "kept as written"}}},
      {" spaced ", {{"dbname", "app"}}},
  };
  for (const auto& c : cases) {
    auto got = pgenv::lookupService(c.name);
    ASSERT_TRUE(got) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST_F(ServiceFileTest, FileOrder) {
  write(".pg_service.conf", "[both]\nhost=home\n[home]\nport=1\n");
  write("named.conf", "[both]\nhost=named\n");
  write("etc/pg_service.conf", "[both]\nhost=system\nuser=not-merged\n[system]\nport=2\n");
  const struct {
    const char* pgservicefile;  // null: unset
    std::string service;
    Settings want;
  } cases[] = {
      {nullptr, "both", {{"host", "home"}}},
      {nullptr, "home", {{"port", "1"}}},
      {nullptr, "system", {{"port", "2"}}},
      {"named.conf", "both", {{"host", "named"}}},
      {"named.conf", "home", {}},  // PGSERVICEFILE takes the place of ~/.pg_service.conf
      {"missing.conf", "both", {{"host", "system"}, {"user", "not-merged"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pgservicefile ? c.pgservicefile : "-") + " " + c.service);
    if (c.pgservicefile) {
      ::setenv("PGSERVICEFILE", (dir + "/" + c.pgservicefile).c_str(), 1);
    } else {
      ::unsetenv("PGSERVICEFILE");
    }
    auto got = pgenv::lookupService(c.service);
    if (c.want.empty()) {
      EXPECT_FALSE(got);
    } else {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, c.want);
    }
  }

  ::unsetenv("PGSERVICEFILE");
  ::unsetenv("PGSYSCONFDIR");
  ::unsetenv("HOME");
  EXPECT_EQ(pgenv::serviceFiles(), std::vector<std::string>{"/etc/postgresql-common/pg_service.conf"});
}

// Errors name the service and every file searched, or the file and the line
// at fault; never a line's text, which may hold a password.
TEST_F(ServiceFileTest, Errors) {
  const std::string user = dir + "/.pg_service.conf";
  const std::string system = dir + "/etc/pg_service.conf";
  const struct {
    std::string userFile, systemFile, service, error;
  } cases[] = {
      {"[db1]\nhost=x\n", "", "db2",
       "service \"db2\" not found in " + user + ", " + system},
      {"", "", "db1", "service \"db1\" not found in " + user + ", " + system},
      {"[db1]\nhost=x\npassword s3cret\n", "", "db1",
       "syntax error in service file \"" + user + "\", line 3"},
      {"[db1]\nhost = x\n", "", "db1", "syntax error in service file \"" + user + "\", line 2"},
      {"[db1]\n=s3cret\n", "", "db1", "syntax error in service file \"" + user + "\", line 2"},
      {"[db0\n[db1]\nhost=x\n", "", "db1", "syntax error in service file \"" + user + "\", line 1"},
      {"[db2]\n", "\n[db1]\nport 5432\n", "db1", "syntax error in service file \"" + system + "\", line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userFile + " | " + c.systemFile);
    std::filesystem::remove(user);
    std::filesystem::remove(system);
    if (!c.userFile.empty()) write(".pg_service.conf", c.userFile);
    if (!c.systemFile.empty()) write("etc/pg_service.conf", c.systemFile);
    auto got = pgenv::lookupService(c.service);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), c.error);
  }

  // There, but no file of settings: refused at once, without a wait on the
  // FIFO or a read of the device.
  const std::function<void()> kinds[] = {
      [&] { std::filesystem::create_directory(user); },
      [&] { ASSERT_EQ(::mkfifo(user.c_str(), 0600), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", user); },
  };
  for (const auto& make : kinds) {
    std::filesystem::remove(user);
    make();
    auto unreadable = pgenv::lookupService("db1");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().text(), user + ": not a regular file");
  }
  std::filesystem::remove(user);
  write(".pg_service.conf", "[db1]\nhost=" + std::string(base::kMaxSettingsFile, 'x') + "\n");
  auto huge = pgenv::lookupService("db1");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text(), user + ": larger than 1 MiB, more than a file of settings holds");
}

TEST(ApplyService, GivenSettingsWin) {
  pg::ConnConfig cfg;
  cfg.host = "from-env";
  cfg.port = "5432";
  cfg.user = "from-option";
  cfg.password = "from-PGPASSWORD";
  const Settings service = {{"host", "svc-host"}, {"port", "6000"},     {"user", "svc-user"},
                            {"dbname", "svc-db"}, {"password", "svc-pw"}, {"sslmode", "require"},
                            {"sslrootcert", "/ca.pem"}, {"connect_timeout", "3"}, {"service", "other"},
                            {"application_name", "svc-app"}, {"sslcert", "/c.pem"}, {"sslkey", "/k.pem"},
                            {"keepalives", "1"}};
  auto applied = pgenv::applyService(cfg, service, {"user", "sslmode"});
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(cfg.host, "svc-host");
  EXPECT_EQ(cfg.port, "6000");
  EXPECT_EQ(cfg.user, "from-option");
  EXPECT_EQ(cfg.database, "svc-db");
  EXPECT_EQ(cfg.password, "svc-pw");
  EXPECT_EQ(cfg.sslMode.kind(), pg::SslMode::Kind::Prefer);  // the option given stays
  EXPECT_EQ(cfg.sslRootCert, "/ca.pem");
  EXPECT_EQ(cfg.connectTimeout, std::chrono::seconds(3));
  EXPECT_EQ(cfg.appName, "svc-app");
  EXPECT_EQ(cfg.sslCert, "/c.pem");
  EXPECT_EQ(cfg.sslKey, "/k.pem");

  auto bad = pgenv::applyService(cfg, {{"connect_timeout", "soon"}}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), R"(invalid connect_timeout "soon": not a whole number of seconds)");
  EXPECT_EQ(cfg.connectTimeout, std::chrono::seconds(3));
}
