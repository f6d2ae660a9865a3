#include "cmd/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  }
  cmd::Options o;
  testsupport::TempDir tmp;
  std::string dir = tmp.path();
  testsupport::EnvGuard env{"PGPASSWORD", "PGPASSFILE"};
};

}  // namespace

TEST_F(SettingsTest, OptionsThenPasswordThenDsnThenPasswordFile) {
  auto c = cmd::collectOptions(o);
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->Config.Host, "opthost");
  EXPECT_EQ(c->Config.Password, "");  // no matching line
  EXPECT_EQ(c->Config.QueryTimeout, -5s);
  EXPECT_EQ(c->Config.AppName, "");
  EXPECT_EQ(c->Config.ConnectTimeout, 0s);
  EXPECT_EQ(c->Databases, "a,b");
  EXPECT_EQ(c->Client, "Example Corp");
  EXPECT_EQ(c->RAMBytes, 0);

  o.dsn = "host=dsnhost";
  c = cmd::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Config.Host, "dsnhost");
  EXPECT_EQ(c->Config.Password, "from-file");  // matched after the connection string

  ::setenv("PGPASSWORD", "from-env", 1);
  c = cmd::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Config.Password, "from-env");

  o.dsn = "postgres://u:from-dsn@dsnhost";
  o.ram = "64";
  c = cmd::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Config.Password, "from-dsn");
  EXPECT_EQ(c->RAMBytes, 68719476736);

  o.dsn = "postgres://u:@dsnhost";  // an empty password in the URI still lets the file speak
  c = cmd::collectOptions(o);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Config.Password, "from-file");
}

TEST_F(SettingsTest, Errors) {
  const struct {
    bool upload;
    std::string email, dsn, ram, text;
  } cases[] = {
      {true, "ops", "", "", "-upload needs -email: the report link is sent to that address"},
      {true, "", "bad", "", "-upload needs -email: the report link is sent to that address"},
      {false, "", "bad", "", "invalid -dsn: expected key=value, got \"bad\""},
      {false, "", "postgres://u:pw@h:x", "", "invalid -dsn: parse \"postgres://u:xxxxx@h:x\": invalid port \":x\" after host"},
      {true, "@", "", "1e3", "invalid -ram: cannot parse \"1e3\" (use e.g. 32GB)"},
  };
  for (const auto& c : cases) {
    o.upload = c.upload;
    o.email = c.email;
    o.dsn = c.dsn;
    o.ram = c.ram;
    auto r = cmd::collectOptions(o);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.text);
  }
}
