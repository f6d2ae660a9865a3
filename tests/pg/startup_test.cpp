// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "pg/limits.hpp"
#include "support/heap_watch.hpp"

using namespace std::string_literals;
using peers::be32;
using peers::msg;

namespace {

const std::string kSSLRequest = "\x00\x00\x00\x08\x04\xd2\x16\x2f"s;

// Connects to a peer that reads the startup message and answers with reply.
// User and database are left empty.
base::Expected<pg::Conn> connectTo(const std::string& reply, std::string* startup = nullptr) {
  peers::FakePeer peer([&](peers::PeerConn& p) {
    std::string got = p.readUntyped();
    if (startup) *startup = got;
    p.write(reply);
  });
  pg::ConnConfig cfg = peer.config();
  cfg.user = cfg.database = "";
  auto c = pg::Conn::connect(cfg);
  peer.wait();
  return c;
}

}  // namespace

TEST(Startup, ServerMessagesUntilReady) {
  const std::string ok = peers::authRequest(0);
  const std::string ready = peers::readyForQuery();
  struct Case {
    std::string name, reply, wantError;
  } cases[] = {
      {"no auth request, empty payload", "K"s + be32(4) + ready, ""},
      {"short auth", msg('R', "\0\0\0"s), "short auth message"},
      {"gss", peers::authRequest(7), "unsupported authentication method (code 7); use password/md5/scram or local peer auth"},
      {"code above 2^31", peers::authRequest(0xffffffff),
       "unsupported authentication method (code 4294967295); use password/md5/scram or local peer auth"},
      {"row description", ok + peers::rowDescription({"a"}), "unexpected message 'T' during startup"},
      {"control byte", ok + msg('\x01', ""), "unexpected message '\\x01' during startup"},
      {"length 0", ok + "S"s + be32(0), "invalid message length -4"},
      {"length 1", "S"s + be32(1), "invalid message length -3"},
      {"length 2", "S"s + be32(2), "invalid message length -2"},
      {"length 3", "S"s + be32(3), "invalid message length -1"},
      {"end between messages", ok, "EOF"},
      {"end inside a header", ok + "S\0\0"s, "unexpected EOF"},
      {"end inside a payload", ok + "S"s + be32(10) + "abc", "unexpected EOF"},
  };
  for (const auto& c : cases) {
    auto conn = connectTo(c.reply);
    if (c.wantError.empty()) {
      EXPECT_TRUE(conn) << c.name << ": " << conn.error().text();
    } else {
      ASSERT_FALSE(conn) << c.name;
      EXPECT_EQ(conn.error().text(), c.wantError) << c.name;
    }
  }
}

TEST(Startup, ParameterStatusAndServerError) {
  auto conn = connectTo(peers::authRequest(0) + peers::paramStatus("server_version", "16.2") + msg('S', "novalue") +
                        msg('S', "a\0b"s) + msg('S', "x\0y\0z\0"s) + msg('N', "SNOTICE\0Mhi\0\0"s) +
                        msg('K', be32(1) + be32(2)) + peers::readyForQuery());
  ASSERT_TRUE(conn) << conn.error().text();
  EXPECT_EQ(conn->params(), (std::map<std::string, std::string>{{"server_version", "16.2"}, {"a", "b"}, {"x", "y"}}));
  EXPECT_FALSE(conn->usesTls());

  auto failed = connectTo(peers::errorResponse("28000", "role \"\" does not exist"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "ERROR: role \"\" does not exist (SQLSTATE 28000)");
  ASSERT_NE(pg::findPgError(failed.error()), nullptr);
  EXPECT_EQ(pg::findPgError(failed.error())->code, "28000");
}

// Start-up messages longer than a server sends cost no more than their caps:
// parameter values are cut with a mark, parameters beyond the cap dropped, an
// error keeps its start; an authentication request that long ends the attempt.
TEST(Startup, LongMessagesCostNoMoreThanTheirCaps) {
  const std::string ok = peers::authRequest(0);
  std::string manyParams = ok + peers::paramStatus("server_version", std::string(size_t{1} << 20, 'v'));
  for (int i = 0; i < 300; ++i) manyParams += peers::paramStatus("p" + std::to_string(i), std::string(256 << 10, 'x'));
  manyParams += peers::readyForQuery();
  const std::string longError = ok + peers::errorResponse("28000", std::string(size_t{8} << 20, 'x'));
  const std::string longAuth = peers::authRequest(0, std::string(size_t{1} << 20, 'a')) + peers::readyForQuery();

  testsupport::HeapWatch heap;
  auto conn = connectTo(manyParams);
  ASSERT_TRUE(conn) << conn.error().text();
  const auto& params = conn->params();
  EXPECT_EQ(params.size(), pg::kMaxParameters);
  // The value follows "server_version\0" within the message's cap.
  EXPECT_EQ(params.at("server_version"), std::string(pg::kMaxParameterStatus - 15, 'v') + std::string(pg::kCutMark));
  for (const auto& [name, value] : params) EXPECT_LE(value.size(), pg::kMaxParameterStatus + pg::kCutMark.size()) << name;

  auto failed = connectTo(longError);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "ERROR: " + std::string(pg::kMaxErrorResponse - 15, 'x') +
                                       std::string(pg::kCutMark) + " (SQLSTATE 28000)");
  auto refused = connectTo(longAuth);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "protocol error: authentication request of " + std::to_string((1 << 20) + 4) + " bytes");
  EXPECT_LT(heap.peakBytes(), size_t{4} << 20);
}

TEST(Startup, MessageCarriesEmptyUserAndDefaultApplicationName) {
  std::string startup;
  auto conn = connectTo(peers::readyForQuery(), &startup);
  ASSERT_TRUE(conn) << conn.error().text();
  std::string params = "user\0\0database\0\0application_name\0brivane-ostrel\0client_encoding\0UTF8\0DateStyle\0ISO\0\0"s;
  EXPECT_EQ(startup, be32(static_cast<uint32_t>(params.size() + 8)) + be32(196608) + params);
}

TEST(StartTLS, AnswersToTheSSLRequest) {
  struct Case {
    std::string mode;
    bool request;  // whether an SSLRequest comes first
    char answer;
    std::string wantError;
  } cases[] = {
      {"", true, 'N', ""},
      {"prefer", true, 'N', ""},
      {"disable", false, 0, ""},
      {"allow", false, 0, ""},
      {"require", true, 'N', "server does not support SSL, but sslmode=require requires it"},
      {"verify-full", true, 'N', "server does not support SSL, but sslmode=verify-full requires it"},
      {"bogus", true, 'N', "server does not support SSL, but sslmode=bogus requires it"},
      {"require", true, 'E', "unexpected SSL response byte 'E'"},
      {"prefer", true, '\0', "unexpected SSL response byte '\\x00'"},
      {"require", true, 'S', "*"},  // whatever the TLS layer reports
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("sslmode=" + c.mode + " answer=" + std::string(1, c.answer));
    std::string first, afterS;
    peers::FakePeer peer([&](peers::PeerConn& p) {
      first = p.readUntyped();
      if (first != kSSLRequest) {
        p.write(peers::authRequest(0) + peers::readyForQuery());
        return;
      }
      p.write(std::string(1, c.answer));
      if (c.answer == 'N' && c.wantError.empty()) p.acceptStartup();
      if (c.answer == 'S') afterS = p.readSome();
    });
    pg::ConnConfig cfg = peer.config();
    cfg.sslMode = pg::SslMode::parse(c.mode);
    auto conn = pg::Conn::connect(cfg);
    peer.wait();
    EXPECT_EQ(first == kSSLRequest, c.request);
    if (c.wantError.empty()) {
      ASSERT_TRUE(conn) << conn.error().text();
      EXPECT_FALSE(conn->usesTls());
    } else {
      ASSERT_FALSE(conn);
      if (c.wantError != "*") {
        EXPECT_EQ(conn.error().text(), c.wantError);
      }
    }
    // After "S" the socket belongs to the TLS layer: the peer sees a
    // ClientHello or nothing, never a startup message.
    if (c.answer == 'S') {
      EXPECT_TRUE(afterS.empty() || afterS[0] == '\x16') << afterS.size();
    }
  }
}
