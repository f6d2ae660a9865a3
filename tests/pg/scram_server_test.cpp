// SPDX-License-Identifier: Apache-2.0
#include "pg/scram.hpp"

#include <gtest/gtest.h>

#include <set>

#include "base/base64.hpp"
#include "support/scram_server.hpp"

namespace {

using namespace std::chrono_literals;

const pg::Deadline kFar = pg::Clock::now() + 1h;

pg::Scram started() {
  auto s = pg::newScram();
  EXPECT_TRUE(s) << s.error().text();
  return *s;
}

std::string hex(const pg::Sha256& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : d) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

std::span<const unsigned char> bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Scram, ClientNonceIsFreshBase64) {
  std::set<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    pg::Scram s = started();
    EXPECT_EQ(s.clientNonce.size(), 24u);
    EXPECT_EQ(s.clientNonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos)
        << s.clientNonce;
    EXPECT_EQ(pg::clientFirst(s), "n,,n=,r=" + s.clientNonce);
    seen.insert(s.clientNonce);
  }
  EXPECT_EQ(seen.size(), 3u);
}

// Iteration counts on both sides of the deadline check stride, passwords with
// bytes outside ASCII: the proof must satisfy an independent server and the
// server's signature must verify.
TEST(Scram, FullExchangeWithIndependentServer) {
  const std::pair<std::string, int> cases[] = {{"sesame", 1}, {"pencil \xc3\xbc", 4096}, {"x,y=z", 10001}};
  for (const auto& [password, iterations] : cases) {
    testenv::ScramServer srv(password, iterations);
    pg::Scram s = started();
    auto final = pg::clientFinal(s, password, srv.first(pg::clientFirst(s)), kFar);
    ASSERT_TRUE(final) << final.error().text();
    auto verifier = srv.final(*final);
    ASSERT_TRUE(verifier) << "server rejected the proof, iterations " << iterations;
    EXPECT_TRUE(pg::verifyServer(s, *verifier));
  }
}

TEST(Scram, WrongPasswordIsRejectedByTheServer) {
  testenv::ScramServer srv("right");
  pg::Scram s = started();
  auto final = pg::clientFinal(s, "wrong", srv.first(pg::clientFirst(s)), kFar);
  ASSERT_TRUE(final);
  EXPECT_FALSE(srv.final(*final));
}

TEST(Scram, ServerFinalVerification) {
  testenv::ScramServer srv("sesame");
  pg::Scram s = started();
  auto final = pg::clientFinal(s, "sesame", srv.first(pg::clientFirst(s)), kFar);
  ASSERT_TRUE(final);
  std::string good = srv.final(*final).value().substr(2);
  std::string flipped = good;
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  const std::pair<std::string, bool> cases[] = {
      {"v=" + good, true},
      {"v= \t" + good + "  \r\n", true},
      {"v=" + flipped, false},
      {"v=" + good + ",x=extension", false},
      {"e=invalid-proof", false},
      {"v=" + good.substr(0, 43), false},                        // undecodable
      {"v=" + base::base64Encode(std::string(31, 'a')), false},  // wrong length
      {"v=", false},
      {"v", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(pg::verifyServer(s, text), ok) << text;
}

TEST(Scram, VerificationNeedsTheProofStep) {
  // Without a client-final there is no signature to expect: neither the
  // empty one nor one over an empty AuthMessage proves anything.
  pg::Scram s = started();
  pg::Sha256 zeroKey{};
  EXPECT_FALSE(pg::verifyServer(s, "v=" + base::base64Encode(zeroKey)));
  EXPECT_FALSE(pg::verifyServer(s, "v=" + base::base64Encode(pg::hmacSha256(pg::hmacSha256(zeroKey, "Server Key"), ""))));
}

TEST(Scram, InvalidServerFirst) {
  pg::Scram s = started();
  const std::string n = s.clientNonce;
  const std::string cases[] = {
      "r=" + n + "x,s=c2FsdA==,i=0",
      "r=" + n + "x,s=c2FsdA==,i=-1",
      "r=" + n + "x,s=c2FsdA==,i=abc",
      "r=" + n + "x,s=c2FsdA==,i=",
      "r=" + n + "x,s=c2FsdA==,i= 5",
      "r=" + n + "x,s=c2FsdA==,i=9223372036854775808",  // beyond 64 bits
      "r=" + n + "x,s=c2FsdA==",
      "r=" + n.substr(1) + ",s=c2FsdA==,i=4096",  // does not extend the client nonce
      "r=x" + n + ",s=c2FsdA==,i=4096",
      "s=c2FsdA==,i=4096",  // no nonce at all
      "R=" + n + ",s=c2FsdA==,i=4096",
  };
  for (const auto& text : cases) {
    auto got = pg::clientFinal(s, "sesame", text, kFar);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().text(), "SCRAM: invalid server-first message") << text;
  }
}

TEST(Scram, LenientServerFirst) {
  pg::Scram s = started();
  const std::string n = s.clientNonce;
  const std::pair<std::string, std::string> cases[] = {
      // server-first, nonce sent back
      {"r=" + n + ",s=c2FsdA==,i=1", n},                    // equal nonce
      {"i=2,s=c2FsdA==,r=" + n + "srv", n + "srv"},         // any order
      {"r=bad,i=0,r=" + n + "2,i=+3,s=c2FsdA==", n + "2"},  // later values win, signed count
      {"m=ext,r=" + n + "3,s=c2FsdA==,i=1,q=", n + "3"},    // unknown attributes ignored
      {"r=" + n + "4,i=1", n + "4"},                        // no salt
  };
  for (const auto& [text, nonce] : cases) {
    auto got = pg::clientFinal(s, "sesame", text, kFar);
    ASSERT_TRUE(got) << text << ": " << got.error().text();
    EXPECT_EQ(got->substr(0, got->find(",p=")), "c=biws,r=" + nonce) << text;
    EXPECT_EQ(s.authMessage, s.clientBare + "," + text + ",c=biws,r=" + nonce);
  }
}

TEST(Scram, UndecodableSaltIsTheDecoderError) {
  pg::Scram s = started();
  auto got = pg::clientFinal(s, "sesame", "r=" + s.clientNonce + ",s=c2F*dA==,i=1", kFar);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "invalid base64 data at input byte 3");
}

TEST(Scram, KeyDerivationStopsAtTheDeadline) {
  pg::Scram s = started();
  auto got = pg::clientFinal(s, "sesame", "r=" + s.clientNonce + ",s=c2FsdA==,i=9223372036854775807",
                             pg::Clock::now() + 20ms);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().isTimeout());
  EXPECT_EQ(got.error().text(), "SCRAM: key derivation: i/o timeout");
}

// The key is derived once per process for a password, salt and count, and
// the proof made from memory still satisfies the server; a difference in any
// of the three derives anew.
TEST(Scram, SaltedPasswordIsDerivedOncePerInputs) {
  pg::SaltedPasswords& cache = pg::SaltedPasswords::process();
  struct Step {
    std::string password, salt;
    int iterations;
    size_t derived;
  } steps[] = {
      {"once pw", "salt-1", 4096, 1},
      {"once pw", "salt-1", 4096, 0},
      {"once pw 2", "salt-1", 4096, 1},
      {"once pw", "salt-2", 4096, 1},
      {"once pw", "salt-1", 4097, 1},
      {"once pw", "salt-1", 4096, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.password + " " + step.salt + " " + std::to_string(step.iterations));
    testenv::ScramServer srv(step.password, step.iterations);
    srv.salt = step.salt;
    pg::Scram s = started();
    size_t before = cache.derivations();
    auto final = pg::clientFinal(s, step.password, srv.first(pg::clientFirst(s)), kFar);
    ASSERT_TRUE(final) << final.error().text();
    EXPECT_EQ(cache.derivations() - before, step.derived);
    auto verifier = srv.final(*final);
    ASSERT_TRUE(verifier) << "server rejected the proof";
    EXPECT_TRUE(pg::verifyServer(s, *verifier));
  }

  // A server that hands out a new salt every time fills the cache; the oldest
  // entries make room, the newest stay.
  pg::SaltedPasswords own;
  for (int i = 0; i <= 16; ++i) ASSERT_TRUE(own.get("pw", "salt " + std::to_string(i), 1, kFar));
  size_t filled = own.derivations();
  ASSERT_TRUE(own.get("pw", "salt 16", 1, kFar));
  EXPECT_EQ(own.derivations(), filled);
  ASSERT_TRUE(own.get("pw", "salt 0", 1, kFar));
  EXPECT_EQ(own.derivations(), filled + 1);
}

TEST(Scram, HmacKnownAnswers) {
  EXPECT_EQ(hex(pg::hmacSha256(bytes("Jefe"), "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex(pg::hmacSha256({}, "x")), "4cbc96099a6467ce002461f10549b4898265ebe6188b45efacc44293516e62c4");
}

}  // namespace
