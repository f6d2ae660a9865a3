// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "pgenv/pgpass.hpp"
#include "support/env_guard.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

TEST(SplitPgpass, Fields) {
  using V = std::vector<std::string>;
  const struct {
    std::string line;
    V fields;
  } cases[] = {
      {"h:5432:db:u:pw", {"h", "5432", "db", "u", "pw"}},
      {"h:5432:db:u:p:w:x", {"h", "5432", "db", "u", "p:w:x"}},
      {"h:5432:db:u", {"h", "5432", "db", "u"}},
      {"", {""}},
      {"h:p:d:u:", {"h", "p", "d", "u", ""}},
      {R"(a\:b:c\\d:e\x:u:p\:w\)", {"a:b", "c\\d", "ex", "u", "p:w"}},
      {" #h:*:d:u:pw", {" #h", "*", "d", "u", "pw"}},
      {"h\xff:p:d:u:\xc3\xa9", {"h\xef\xbf\xbd", "p", "d", "u", "\xc3\xa9"}},
      {"\\\xff:p", {"\xef\xbf\xbd", "p"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pgenv::splitPgpass(c.line), c.fields) << c.line;
}

namespace {

class PgpassTest : public testing::Test {
 protected:
  void SetUp() override { ::setenv("HOME", dir.c_str(), 1); }

  void write(const std::string& name, const std::string& content) { std::ofstream(dir + "/" + name) << content; }

  static pg::ConnConfig cfg(std::string host = "db1", std::string port = "5432", std::string database = "app",
                            std::string user = "ro") {
    pg::ConnConfig c;
    c.host = host;
    c.port = port;
    c.database = database;
    c.user = user;
    return c;
  }

  testsupport::TempDir tmp;
  std::string dir = tmp.path();
  testsupport::EnvGuard env{"PGPASSFILE", "HOME"};
};

}  // namespace

TEST_F(PgpassTest, MatchingRules) {
  write(".pgpass",
        "# comment:*:*:*:no\n"
        "   \t\n"
        "\xc2\xa0\n"
        "db1:5432:app\n"                 // four fields: skipped
        "DB1:5432:app:ro:case\r\n"       // letter case counts
        " *:*:*:*:blank-star\n"
        "db1:5432:app:ro :trailing-blank\n"
        "localhost:5432:*:ro:sock\n"
        "db\\:2:5432:*:ro:escaped\n"
        "db1:*:app:ro:first\r\n"
        "db1:5432:app:ro:second\n"
        "empty:*:*:*:\n"
        "*:*:*:*:any:with:colons");
  const struct {
    pg::ConnConfig cfg;
    std::string password;
  } cases[] = {
      {cfg(), "first"},
      {cfg("/tmp"), "sock"},
      {cfg("/tmp", "5432", "x", "other"), "any:with:colons"},
      {cfg("db:2"), "escaped"},
      {cfg("empty"), ""},  // an empty password ends the search
      {cfg("DB1", "5432", "app", "ro"), "case"},
  };
  for (const auto& c : cases) EXPECT_EQ(pgenv::pgpassLookup(c.cfg), c.password) << c.cfg.host;
}

TEST_F(PgpassTest, FileChoiceAndQuietFailures) {
  write(".pgpass", "*:*:*:*:home");
  write("other", "*:*:*:*:other");
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "home");
  ::setenv("PGPASSFILE", "", 1);
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "home");
  ::setenv("PGPASSFILE", (dir + "/other").c_str(), 1);
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "other");
  ::setenv("PGPASSFILE", (dir + "/missing").c_str(), 1);
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "");
  ::setenv("PGPASSFILE", dir.c_str(), 1);  // a directory
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "");
  ::unsetenv("PGPASSFILE");
  ::unsetenv("HOME");
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "");
  ::setenv("HOME", (dir + "/nowhere").c_str(), 1);
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "");
}

TEST_F(PgpassTest, OverlongLineEndsReading) {
  write(".pgpass", "nomatch:*:*:*:" + std::string(65536 - 14, 'x') + "\n*:*:*:*:after-64k\n");
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "after-64k");
  write(".pgpass", "nomatch:*:*:*:" + std::string(65537 - 14, 'x') + "\n*:*:*:*:never\n");
  EXPECT_EQ(pgenv::pgpassLookup(cfg()), "");
}
