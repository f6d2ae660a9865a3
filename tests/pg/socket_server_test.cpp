// SPDX-License-Identifier: Apache-2.0
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <thread>

#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "pg/socket.hpp"
#include "support/testenv.hpp"

using testing::MatchesRegex;

namespace {

// A port that is bound but not listening: connecting to it is refused.
struct ClosedPort {
  int fd = -1;
  std::string port;
  explicit ClosedPort(int family) {
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET) {
      auto in = reinterpret_cast<sockaddr_in*>(&ss);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *in;
    } else {
      auto in6 = reinterpret_cast<sockaddr_in6*>(&ss);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      len = sizeof *in6;
    }
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&ss), len), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len), 0);
    port = std::to_string(ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port));
  }
  ~ClosedPort() { ::close(fd); }
};

// Stand-ins for the resolver: every name is the IPv4 loopback address, at once
// or after a long wait; or no name is known.
int loopbackLookup(const char*, const char* port, const addrinfo* hints, addrinfo** list) {
  return ::getaddrinfo("127.0.0.1", port, hints, list);
}
int slowLoopbackLookup(const char* host, const char* port, const addrinfo* hints, addrinfo** list) {
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return loopbackLookup(host, port, hints, list);
}
int unknownNameLookup(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

}  // namespace

TEST(Dial, ErrorsNameTheAddress) {
  ClosedPort v4(AF_INET), v6(AF_INET6);
  struct Case {
    std::string host, port;
    std::chrono::nanoseconds timeout;
    std::string want;
    bool timedOut;
  } cases[] = {
      {"127.0.0.1", v4.port, {}, "dial tcp 127.0.0.1:" + v4.port + ": connect: connection refused", false},
      {"::1", v6.port, {}, "dial tcp [::1]:" + v6.port + ": connect: connection refused", false},
      {"/nonexistent-ostrel/./x/..", "5433", {}, "dial unix /nonexistent-ostrel/.s.PGSQL.5433: connect: no such file or directory", false},
      {"127.0.0.1", v4.port, std::chrono::seconds(-1), "dial tcp 127.0.0.1:" + v4.port + ": i/o timeout", true},
      {"127.0.0.1", "no-such-port", {}, "dial tcp: unknown port no-such-port", false},
  };
  for (const auto& c : cases) {
    pg::ConnConfig cfg;
    cfg.host = c.host;
    cfg.port = c.port;
    cfg.connectTimeout = c.timeout;
    auto conn = pg::Conn::connect(cfg);
    ASSERT_FALSE(conn) << c.want;
    EXPECT_EQ(conn.error().text(), c.want);
    EXPECT_EQ(conn.error().isTimeout(), c.timedOut) << c.want;
  }
}

// A lookup that outlasts the deadline ends the dial at the deadline, named as
// the lookup's time-out; one that answers in time leaves the rest as it was.
TEST(Dial, NameLookupWithinTheDeadline) {
  using namespace std::chrono_literals;
  peers::FakePeer peer([](peers::PeerConn& p) { p.readSome(); });
  ClosedPort closed(AF_INET);
  struct Case {
    pg::LookupFunc lookup;
    std::string port;
    std::chrono::nanoseconds timeout;
    std::string want;  // empty: connects
    bool timedOut;
  } cases[] = {
      {slowLoopbackLookup, peer.port(), 300ms, "dial tcp: lookup db.example.com: i/o timeout", true},
      {loopbackLookup, peer.port(), 10s, "", false},
      {loopbackLookup, closed.port, 10s, "dial tcp 127.0.0.1:" + closed.port + ": connect: connection refused", false},
      {unknownNameLookup, peer.port(), 10s, "dial tcp: lookup db.example.com: name or service not known", false},
      {loopbackLookup, peer.port(), -1s, "dial tcp: lookup db.example.com: i/o timeout", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto start = pg::Clock::now();
    auto s = pg::dialTcp("db.example.com", c.port, c.timeout, c.lookup);
    // Generous: the machine is shared, but nowhere near the slow lookup's 3 s.
    EXPECT_LT(pg::Clock::now() - start, 2s);
    if (c.want.empty()) {
      ASSERT_TRUE(s) << s.error().text();
      EXPECT_THAT((*s)->describe(), MatchesRegex("tcp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" + peer.port()));
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().text(), c.want);
      EXPECT_EQ(s.error().isTimeout(), c.timedOut);
    }
  }
}

TEST(Socket, PastDeadlineFailsReadAndWriteAtOnce) {
  peers::FakePeer peer([](peers::PeerConn& p) { p.readSome(); });
  auto tcp = pg::dialTcp("127.0.0.1", peer.port(), std::chrono::seconds(10));
  ASSERT_TRUE(tcp) << tcp.error().text();
  auto unix = pg::dialUnix(pg::socketPath(testenv::fact("PGTEST_SOCKET_DIR"), testenv::fact("PGTEST_PORT")),
                           std::chrono::seconds(10));
  ASSERT_TRUE(unix) << unix.error().text();
  EXPECT_THAT((*tcp)->describe(), MatchesRegex("tcp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:" + peer.port()));
  EXPECT_THAT((*unix)->describe(), MatchesRegex("unix @->/.*/\\.s\\.PGSQL\\.[0-9]+"));

  for (auto* s : {tcp->get(), unix->get()}) {
    s->setDeadline(pg::Clock::now() - std::chrono::seconds(1));
    char b;
    auto r = s->read(&b, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "read " + s->describe() + ": i/o timeout");
    EXPECT_EQ(r.error().kind(), base::Error::Kind::Timeout);
    auto w = s->write("x", 1);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().text(), "write " + s->describe() + ": i/o timeout");
    EXPECT_TRUE(w.error().isTimeout());
  }
}

TEST(Socket, EndOfStreamAndWritesToAGonePeer) {
  peers::FakePeer peer([](peers::PeerConn& p) {
    p.read(2);
    p.write("ab");
    p.reset();
  });
  auto s = pg::dialTcp("127.0.0.1", peer.port(), std::chrono::seconds(10));
  ASSERT_TRUE(s) << s.error().text();
  ASSERT_TRUE((*s)->write("go", 2));
  peer.wait();
  std::string got;
  char buf[8];
  base::Expected<size_t> r;
  while ((r = (*s)->read(buf, sizeof buf))) got.append(buf, *r);
  EXPECT_EQ(got, "ab");
  EXPECT_NE(r.error().text(), "");  // the reset, or the end of the stream
  // Writing to a peer that is gone is an error, not a signal that ends the process.
  base::Expected<void> w;
  for (int i = 0; i < 100 && w; i++) w = (*s)->write("x", 1);
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error().text(), MatchesRegex("write tcp .*: (broken pipe|connection reset by peer)"));
}

TEST(Socket, OrderlyEndIsEof) {
  peers::FakePeer peer([](peers::PeerConn& p) { p.write("z"); });
  auto s = pg::dialTcp("127.0.0.1", peer.port(), std::chrono::seconds(10));
  ASSERT_TRUE(s) << s.error().text();
  char b[4];
  auto first = (*s)->read(b, sizeof b);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(b, *first), "z");
  auto r = (*s)->read(b, sizeof b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "EOF");
  EXPECT_EQ(r.error().kind(), base::Error::Kind::Eof);
}
