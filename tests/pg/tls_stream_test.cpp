// SPDX-License-Identifier: Apache-2.0
// The TLS stream after the handshake: deadlines, the end of the stream and a
// peer that has gone.
#include "pg/tls_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "peers/tls_peer.hpp"
#include "pg/socket.hpp"
#include "pg/tls.hpp"

namespace {

using namespace std::chrono_literals;

// A TLS stream to the peer, after the SSLRequest, the handshake and the
// peer's answer to a startup message (AuthenticationOk, ReadyForQuery).
std::unique_ptr<pg::Stream> started(const peers::TlsPeer& peer) {
  auto sock = pg::dialTcp("127.0.0.1", peer.port(), 5s);
  EXPECT_TRUE(sock) << sock.error().text();
  static const unsigned char sslRequest[8] = {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
  char answer = 0;
  EXPECT_TRUE((*sock)->write(sslRequest, sizeof sslRequest));
  EXPECT_TRUE((*sock)->read(&answer, 1));
  EXPECT_EQ(answer, 'S');
  auto tls = pg::upgradeTls(std::move(*sock), pg::tlsPolicy(pg::SslMode::parse("require"), false, false), "127.0.0.1", "");
  EXPECT_TRUE(tls) << tls.error().text();
  static const unsigned char startup[8] = {0, 0, 0, 8, 0, 3, 0, 0};
  EXPECT_TRUE((*tls)->write(startup, sizeof startup));
  char ready[15];
  for (size_t got = 0; got < sizeof ready;) {
    auto n = (*tls)->read(ready + got, sizeof ready - got);
    if (!n) {
      ADD_FAILURE() << n.error().text();
      break;
    }
    got += *n;
  }
  return std::move(*tls);
}

TEST(TlsStream, Deadlines) {
  peers::TlsPeer peer({.cert = peers::makeCert({.cn = "db"})});
  auto tls = started(peer);
  char b;
  for (auto deadline : {pg::Clock::now() - 1s, pg::Clock::now() + 20ms}) {
    tls->setDeadline(deadline);
    auto n = tls->read(&b, 1);
    ASSERT_FALSE(n);
    EXPECT_TRUE(n.error().isTimeout());
    EXPECT_EQ(n.error().text(), "read " + tls->describe() + ": i/o timeout");
  }
  tls->setDeadline(pg::Clock::now() - 1s);
  auto w = tls->write("x", 1);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text(), "write " + tls->describe() + ": i/o timeout");
}

// Once the peer has hung up, reads end and writes fail; SIGPIPE, which would
// end the process, is never raised.
TEST(TlsStream, PeerHungUp) {
  peers::TlsPeer peer({.cert = peers::makeCert({.cn = "db"}), .hangUp = true});
  auto tls = started(peer);
  char b;
  auto n = tls->read(&b, 1);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().kind(), base::Error::Kind::Eof);
  base::Expected<void> w;
  for (int i = 0; i < 100 && w; ++i) w = tls->write("0123456789", 10);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().text(), "write " + tls->describe() + ": broken pipe");
  tls->close();
}

}  // namespace
