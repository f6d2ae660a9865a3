// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "pg/socket.hpp"
#include "pg/protocol.hpp"

using namespace std::string_literals;

TEST(ParseError, FieldsAsFoundNeverFailing) {
  struct Case {
    std::string payload;
    pg::PgError want;
  } cases[] = {
      {"SERROR\0C22012\0Mdivision by zero\0\0"s, {"ERROR", "22012", "division by zero", ""}},
      {"SFATAL\0VFATAL\0C3D000\0Mno db\0Dthe detail\0Fpostinit.c\0L1\0\0"s, {"FATAL", "3D000", "no db", "the detail"}},
      {"Mfirst\0Msecond\0\0"s, {"", "", "second", ""}},
      {"SERROR\0C42000\0Mcut off"s, {"ERROR", "42000", "", ""}},
      {"SERROR\0C"s, {"ERROR", "", "", ""}},
      {"\0SERROR\0"s, {}},
      {""s, {}},
  };
  for (const auto& c : cases) {
    auto got = pg::parseError(c.payload);
    EXPECT_EQ(got.severity, c.want.severity) << c.payload;
    EXPECT_EQ(got.code, c.want.code) << c.payload;
    EXPECT_EQ(got.message, c.want.message) << c.payload;
    EXPECT_EQ(got.detail, c.want.detail) << c.payload;
  }
}

TEST(SocketPath, JoinedAndNormalised) {
  struct Case {
    const char* dir;
    const char* port;
    const char* want;
  } cases[] = {
      {"/var/run/postgresql", "5432", "/var/run/postgresql/.s.PGSQL.5432"},
      {"/tmp", "5433", "/tmp/.s.PGSQL.5433"},
      {"/tmp/", "5433", "/tmp/.s.PGSQL.5433"},
      {"//tmp///a/./b/../", "1", "/tmp/a/.s.PGSQL.1"},
      {"/../..", "", "/.s.PGSQL."},
      {"/", "5432", "/.s.PGSQL.5432"},
  };
  for (const auto& c : cases) EXPECT_EQ(pg::socketPath(c.dir, c.port), c.want) << c.dir;
}
