// SPDX-License-Identifier: Apache-2.0
#include "pg/ssl_mode.hpp"

#include <gtest/gtest.h>

namespace {

using Kind = pg::SslMode::Kind;

TEST(SslMode, ParsesExactNamesAndKeepsOthers) {
  const struct {
    const char* text;
    Kind kind;
    const char* name;
  } cases[] = {
      {"", Kind::Prefer, "prefer"},          {"disable", Kind::Disable, "disable"},
      {"allow", Kind::Allow, "allow"},       {"prefer", Kind::Prefer, "prefer"},
      {"require", Kind::Require, "require"}, {"verify-ca", Kind::VerifyCa, "verify-ca"},
      {"verify-full", Kind::VerifyFull, "verify-full"},
      {"Require", Kind::Unknown, "Require"}, {"require ", Kind::Unknown, "require "},
      {"verify_ca", Kind::Unknown, "verify_ca"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pg::SslMode m = pg::SslMode::parse(c.text);
    EXPECT_EQ(m.kind(), c.kind);
    EXPECT_EQ(m.name(), c.name);
  }
  EXPECT_EQ(pg::SslMode().kind(), Kind::Prefer);
}

TEST(TlsPolicy, FollowsModeSocketAndCaFile) {
  const struct {
    const char* mode;
    bool unixSocket, rootCert;
    bool negotiate, plainOnRefusal, supported, verifyChain, matchHost;
  } cases[] = {
      {"", false, false, true, true, true, false, false},
      {"disable", false, true, false, false, true, false, false},
      {"allow", false, false, false, false, true, false, false},
      {"prefer", false, true, true, true, true, false, false},
      {"require", false, false, true, false, true, false, false},
      {"require", false, true, true, false, true, true, false},
      {"verify-ca", false, false, true, false, true, true, false},
      {"verify-full", false, false, true, false, true, true, true},
      {"verify-full", true, true, false, false, true, true, true},
      {"bogus", false, true, true, false, false, false, false},
      {"bogus", true, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.unixSocket ? " unix" : " tcp") + (c.rootCert ? " with CA file" : ""));
    pg::TlsPolicy p = pg::tlsPolicy(pg::SslMode::parse(c.mode), c.unixSocket, c.rootCert);
    EXPECT_EQ(p.mode, pg::SslMode::parse(c.mode).name());
    EXPECT_EQ(p.negotiate, c.negotiate);
    EXPECT_EQ(p.plainOnRefusal, c.plainOnRefusal);
    EXPECT_EQ(p.supported, c.supported);
    EXPECT_EQ(p.verifyChain, c.verifyChain);
    EXPECT_EQ(p.matchHost, c.matchHost);
  }
}

}  // namespace
