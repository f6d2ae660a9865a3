#include "base/error.hpp"

#include <gtest/gtest.h>

TEST(Error, WrapKeepsServerErrorAndTimeoutReachable) {
  pg::PgError p{"ERROR", "28P01", "password authentication failed for user \"x\"", ""};
  auto e = base::Error::wrap("connect to h:1/db as x", base::Error::server(p));
  EXPECT_EQ(e.text(), "connect to h:1/db as x: ERROR: password authentication failed for user \"x\" (SQLSTATE 28P01)");
  ASSERT_NE(e.pgError(), nullptr);
  EXPECT_EQ(e.pgError()->Code, "28P01");
  EXPECT_FALSE(e.isTimeout());

  auto t = base::Error::wrap("TLS handshake", base::Error("read tcp a->b: i/o timeout", base::Error::Kind::Timeout));
  EXPECT_TRUE(t.isTimeout());
  EXPECT_EQ(t.pgError(), nullptr);
}

TEST(PgError, TextWithAndWithoutDetail) {
  EXPECT_EQ((pg::PgError{"ERROR", "22012", "division by zero", ""}).text(), "ERROR: division by zero (SQLSTATE 22012)");
  EXPECT_EQ((pg::PgError{"ERROR", "X", "m", "d"}).text(), "ERROR: m (SQLSTATE X) \u2013 d");
  EXPECT_EQ((pg::PgError{}).text(), ":  (SQLSTATE )");
}
