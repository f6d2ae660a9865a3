// SPDX-License-Identifier: Apache-2.0
#include "pg/pg_error.hpp"

#include <gtest/gtest.h>

TEST(PgError, ReachableThroughPrefixes) {
  pg::PgError p{"ERROR", "28P01", "password authentication failed for user \"x\"", ""};
  auto e = base::Error::wrap("connect to h:1/db as x", pg::serverError(p));
  EXPECT_EQ(e.text(), "connect to h:1/db as x: ERROR: password authentication failed for user \"x\" (SQLSTATE 28P01)");
  ASSERT_NE(pg::findPgError(e), nullptr);
  EXPECT_EQ(pg::findPgError(e)->code, "28P01");
  EXPECT_EQ(pg::findPgError(base::Error("read tcp a->b: i/o timeout", base::Error::Kind::Timeout)), nullptr);
}

TEST(PgError, TextWithAndWithoutDetail) {
  EXPECT_EQ((pg::PgError{"ERROR", "22012", "division by zero", ""}).text(), "ERROR: division by zero (SQLSTATE 22012)");
  EXPECT_EQ((pg::PgError{"ERROR", "X", "m", "d"}).text(), "ERROR: m (SQLSTATE X) \u2013 d");
  EXPECT_EQ((pg::PgError{}).text(), ":  (SQLSTATE )");
}
