// SPDX-License-Identifier: Apache-2.0
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace {

struct Detail {
  std::string code;
};

TEST(Error, WrapKeepsDetailAndTimeoutReachable) {
  auto e = base::Error::wrap("connect to h:1/db as x", base::Error::withDetail("refused", Detail{"28P01"}));
  EXPECT_EQ(e.text(), "connect to h:1/db as x: refused");
  ASSERT_NE(e.detail<Detail>(), nullptr);
  EXPECT_EQ(e.detail<Detail>()->code, "28P01");
  EXPECT_EQ(e.detail<std::string>(), nullptr);  // only a detail of the type asked for
  EXPECT_FALSE(e.isTimeout());

  auto t = base::Error::wrap("TLS handshake", base::Error("read tcp a->b: i/o timeout", base::Error::Kind::Timeout));
  EXPECT_TRUE(t.isTimeout());
  EXPECT_EQ(t.detail<Detail>(), nullptr);
}

}  // namespace
