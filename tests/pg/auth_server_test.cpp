// SPDX-License-Identifier: Apache-2.0
#include "pg/auth.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <vector>

#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "support/heap_watch.hpp"
#include "support/scram_server.hpp"
#include "support/testenv.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kPassword = "Pa55-secret";
const std::string kMissing = "server requested a password, but none was given (set PGPASSWORD or use ~/.pgpass)";

// The exchange views the password, which must outlive it.
pg::AuthExchange passwordExchange(std::string_view password = kPassword, pg::Deadline deadline = pg::Clock::now() + 1h) {
  return {.user = "alice", .password = password, .deadline = deadline, .scram = std::nullopt};
}

// Answers a request that must be answered with a message.
std::string answer(pg::AuthExchange& ex, uint32_t code, std::string_view data) {
  auto got = pg::answerPasswordRequest(ex, code, data);
  if (!got) {
    ADD_FAILURE() << "code " << code << ": " << got.error().text();
    return "";
  }
  if (!*got) {
    ADD_FAILURE() << "code " << code << ": no answer";
    return "";
  }
  return **got;
}

TEST(Auth, CleartextAndMD5AnswersEndWithZeroByte) {
  const std::string salt = "\x00\xff\x10\x80"s;
  // The MD5 value was computed outside this code base from password
  // "sesame", user "alice" and the salt above.
  const std::string md5 = "md539a0cf797cbb1fec7fa2b0303a15d6e2\0"s;
  const struct {
    std::string password;
    uint32_t code;
    std::string data, want;
  } cases[] = {
      {kPassword, 3, "", kPassword + '\0'},
      {"p\xc3\xa4ss word", 3, "", "p\xc3\xa4ss word\0"s},
      {"sesame", 5, salt, md5},
      {"sesame", 5, salt + "trailing", md5},
  };
  for (const auto& c : cases) {
    auto ex = passwordExchange(c.password);
    EXPECT_EQ(answer(ex, c.code, c.data), c.want) << c.code;
  }
}

// 10 → 11 → 12 against an independent server side, checking the bytes of
// both SCRAM answers.
TEST(Auth, ScramExchange) {
  testenv::ScramServer srv(kPassword);
  auto ex = passwordExchange();
  std::string initial = answer(ex, 10, "SCRAM-SHA-256\0\0"s);
  const std::string head = "SCRAM-SHA-256\0"s;
  ASSERT_GT(initial.size(), head.size() + 4);
  ASSERT_EQ(initial.substr(0, head.size()), head);
  std::string first = initial.substr(head.size() + 4);
  const auto* len = reinterpret_cast<const unsigned char*>(initial.data() + head.size());
  EXPECT_EQ(size_t(len[0]) << 24 | size_t(len[1]) << 16 | size_t(len[2]) << 8 | len[3], first.size());
  EXPECT_EQ(first.substr(0, 8), "n,,n=,r=");
  EXPECT_EQ(first.size(), 8u + 24u);
  EXPECT_EQ(first.find_first_of("=\0"s, 8), std::string::npos) << first;

  std::string final = answer(ex, 11, srv.first(first));
  EXPECT_NE(final.back(), '\0');
  auto verifier = srv.final(final);
  ASSERT_TRUE(verifier) << "server rejected the proof";
  auto done = pg::answerPasswordRequest(ex, 12, *verifier);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_FALSE(*done);
}

TEST(Auth, MechanismOffers) {
  const std::pair<std::string, std::string> cases[] = {
      // offer, error ("" when SCRAM-SHA-256 is chosen)
      {"SCRAM-SHA-256-PLUS\0SCRAM-SHA-256\0\0"s, ""},
      {"SCRAM-SHA-256"s, ""},
      {"SCRAM-SHA-256-PLUS\0\0"s, "unsupported SASL mechanisms [SCRAM-SHA-256-PLUS]"},
      {"scram-sha-256\0SCRAM-SHA-1\0\0"s, "unsupported SASL mechanisms [scram-sha-256 SCRAM-SHA-1]"},
      {"\0\0"s, "unsupported SASL mechanisms []"},
      {"", "unsupported SASL mechanisms []"},
  };
  for (const auto& [offer, err] : cases) {
    auto ex = passwordExchange();
    auto got = pg::answerPasswordRequest(ex, 10, offer);
    if (err.empty()) {
      ASSERT_TRUE(got && *got) << offer;
      EXPECT_EQ((*got)->substr(0, 14), "SCRAM-SHA-256\0"s);
    } else {
      ASSERT_FALSE(got) << offer;
      EXPECT_EQ(got.error().text(), err);
    }
  }
}

// Requests a real server does not send in this order or shape, and requests
// that need a password when there is none. Each case is a sequence whose last
// request fails with the given text.
TEST(Auth, RequestsThatEndTheExchange) {
  const std::string scramOffer = "SCRAM-SHA-256\0\0"s;
  const struct {
    std::string password;
    std::vector<std::pair<uint32_t, std::string>> requests;
    std::string err;
  } cases[] = {
      {"", {{3, ""}}, kMissing},
      {"", {{5, "salt"}}, kMissing},
      {"", {{10, scramOffer}}, kMissing},
      {"", {{10, "SCRAM-SHA-256-PLUS\0\0"s}}, kMissing},  // before the offer is looked at
      {kPassword, {{5, ""}}, "MD5 authentication request without salt"},
      {kPassword, {{5, "abc"}}, "MD5 authentication request without salt"},
      {kPassword, {{11, "r=x,s=c2FsdA==,i=1"}}, "unexpected SASLContinue"},
      {kPassword, {{12, "v=AAAA"}}, "SCRAM: server signature verification failed"},
      {kPassword, {{10, scramOffer}, {12, "v=AAAA"}}, "SCRAM: server signature verification failed"},
      {kPassword, {{10, scramOffer}, {11, "r=other,s=c2FsdA==,i=4096"}}, "SCRAM: invalid server-first message"},
  };
  for (const auto& c : cases) {
    auto ex = passwordExchange(c.password);
    for (size_t i = 0; i + 1 < c.requests.size(); ++i) answer(ex, c.requests[i].first, c.requests[i].second);
    auto got = pg::answerPasswordRequest(ex, c.requests.back().first, c.requests.back().second);
    ASSERT_FALSE(got) << c.err;
    EXPECT_EQ(got.error().text(), c.err);
  }
}

// The client-first-message inside a SASLInitialResponse read by a peer.
std::string clientFirstOf(const peers::FrontendMessage& m) {
  EXPECT_EQ(m.type, 'p');
  return m.payload.substr(std::string_view("SCRAM-SHA-256").size() + 1 + 4);
}

// How a scripted SCRAM peer ends the exchange.
enum class Ending { Proved, Forged, SkipsFinal, SkipsContinue };

// Serves the startup exchange with SCRAM as srv sees it, ending as asked.
void serveScram(peers::PeerConn& p, testenv::ScramServer& srv, Ending ending) {
  const std::string ok = peers::authRequest(0) + peers::readyForQuery();
  p.readUntyped();
  p.write(peers::authRequest(10, "SCRAM-SHA-256\0\0"s));
  std::string first = clientFirstOf(p.readMsg());
  if (ending == Ending::SkipsContinue) return p.write(ok);
  p.write(peers::authRequest(11, srv.first(first)));
  auto verifier = srv.final(p.readMsg().payload);
  if (!verifier) return;  // closing ends the client with an error
  if (ending == Ending::SkipsFinal) return p.write(ok);
  if (ending == Ending::Forged) verifier = "v=" + std::string(43, 'A') + "=";
  p.write(peers::authRequest(12, *verifier) + ok);
}

// SCRAM over the wire with a scripted peer: only a verifier that proves the
// password lets the connection through. A forged one, or an AuthenticationOk
// that skips the verifier (the peer already holds the client's proof, or
// never asked for it), stops it.
TEST(AuthPeer, ScramVerifierDecides) {
  const std::string skipped = "SCRAM: server finished authentication without proving its signature";
  const std::pair<Ending, std::string> cases[] = {
      {Ending::Proved, ""},
      {Ending::Forged, "SCRAM: server signature verification failed"},
      {Ending::SkipsFinal, skipped},
      {Ending::SkipsContinue, skipped},
  };
  for (const auto& [ending, err] : cases) {
    testenv::ScramServer srv(kPassword);
    peers::FakePeer peer([&, ending = ending](peers::PeerConn& p) { serveScram(p, srv, ending); });
    pg::ConnConfig cfg = peer.config();
    cfg.password = kPassword;
    auto conn = pg::Conn::connect(cfg);
    peer.wait();
    if (err.empty()) {
      EXPECT_TRUE(conn) << conn.error().text();
    } else {
      ASSERT_FALSE(conn) << err;
      EXPECT_EQ(conn.error().text(), err);
    }
  }
}

// No block the client gives back holds the password, its SHA-256 or the
// salted password: not after a SCRAM login and the connection's end, and not
// when a cache of salted passwords goes away. The caller's settings keep the
// one copy of the password. (It is long enough to live on the heap.)
TEST(AuthPeer, SecretsAreWipedBeforeTheirMemoryIsFreed) {
  const std::string password = "a password far too long to be kept inside its string";
  testenv::ScramServer srv(password);
  std::string digest(32, '\0'), salted(32, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(srv.salt.data()), static_cast<int>(srv.salt.size()),
                              srv.iterations, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(salted.data())),
            1);
  peers::FakePeer peer([&](peers::PeerConn& p) { serveScram(p, srv, Ending::Proved); });
  pg::ConnConfig cfg = peer.config();
  cfg.password = password;

  std::vector<std::string> secrets = {password, digest, salted};
  testsupport::HeapWatch heap(std::move(secrets));
  {
    auto conn = pg::Conn::connect(cfg);
    ASSERT_TRUE(conn) << conn.error().text();
    conn->close();
  }
  {
    pg::SaltedPasswords cache;
    ASSERT_TRUE(cache.get(password, srv.salt, srv.iterations, pg::Clock::now() + 1h));
  }
  EXPECT_EQ(heap.freedSecrets(), std::vector<std::string>{});
}

// A peer that asks for an absurd amount of key derivation cannot hold the
// client beyond its connection deadline.
TEST(AuthPeer, HugeIterationCountEndsAtTheConnectDeadline) {
  peers::FakePeer peer([&](peers::PeerConn& p) {
    p.readUntyped();
    p.write(peers::authRequest(10, "SCRAM-SHA-256\0\0"s));
    std::string first = clientFirstOf(p.readMsg());
    p.write(peers::authRequest(11, "r=" + first.substr(first.find("r=") + 2) + ",s=c2FsdA==,i=9223372036854775807"));
    p.readMsg();  // the end of the stream
  });
  pg::ConnConfig cfg = peer.config();
  cfg.password = kPassword;
  cfg.connectTimeout = 200ms;
  auto conn = pg::Conn::connect(cfg);
  peer.wait();
  ASSERT_FALSE(conn);
  EXPECT_TRUE(conn.error().isTimeout()) << conn.error().text();
}

// Against the test server, whose roles log in over TCP with one password
// method each.
TEST(AuthServer, EachMethodWithRightWrongAndNoPassword) {
  const std::string password = testenv::fact("PGTEST_PW_PASSWORD");
  for (const char* role : {"PGTEST_PW_CLEAR_USER", "PGTEST_PW_MD5_USER", "PGTEST_PW_SCRAM_USER"}) {
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.user = testenv::fact(role);

    cfg.password = password;
    auto conn = pg::Conn::connect(cfg);
    ASSERT_TRUE(conn) << role << ": " << conn.error().text();
    auto who = conn->query("select current_user");
    ASSERT_TRUE(who) << who.error().text();
    EXPECT_EQ(who->rows.at(0).str("current_user"), cfg.user);
    conn->close();

    cfg.password = password + "x";
    auto wrong = pg::Conn::connect(cfg);
    ASSERT_FALSE(wrong) << role;
    ASSERT_NE(pg::findPgError(wrong.error()), nullptr) << wrong.error().text();
    EXPECT_EQ(pg::findPgError(wrong.error())->code, "28P01");
    EXPECT_EQ(wrong.error().text().find(cfg.password), std::string::npos);

    cfg.password = "";
    auto none = pg::Conn::connect(cfg);
    ASSERT_FALSE(none) << role;
    EXPECT_EQ(none.error().text(), kMissing);
  }
}

// Two logins with the same password meet the same salt and count, so the
// second one derives nothing.
TEST(AuthServer, SecondScramLoginDerivesNoKey) {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.user = testenv::fact("PGTEST_PW_SCRAM_USER");
  cfg.password = testenv::fact("PGTEST_PW_PASSWORD");
  auto first = pg::Conn::connect(cfg);
  ASSERT_TRUE(first) << first.error().text();
  size_t before = pg::SaltedPasswords::process().derivations();
  auto second = pg::Conn::connect(cfg);
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(pg::SaltedPasswords::process().derivations(), before);
  first->close();
  second->close();
}

}  // namespace
