// SPDX-License-Identifier: Apache-2.0
// The TLS handshake with the real server takes one flight of ClientHello:
// the client's first key share is one the server's default key exchange
// (P-256 up to PostgreSQL 17) accepts, so the server never asks it to try
// again (a HelloRetryRequest, a second ServerHello). Counted in the bytes
// a relay on loopback passes from the server to the client.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "pg/conn.hpp"
#include "support/testenv.hpp"

namespace {

int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
  return fd;
}

int dialServer() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(testenv::fact("PGTEST_PORT"))));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot reach the server");
  return fd;
}

// Relays one connection both ways until either side closes, and returns
// what the server sent.
std::string relayOnce(int listener) {
  int client = ::accept(listener, nullptr, nullptr);
  int server = dialServer();
  std::string fromServer;
  pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buf[16384];
  for (bool open = true; open && ::poll(fds, 2, 10000) > 0;) {
    for (int i = 0; i < 2 && open; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        open = false;
        break;
      }
      if (i == 1) fromServer.append(buf, static_cast<size_t>(n));
      if (::write(fds[1 - i].fd, buf, static_cast<size_t>(n)) != n) open = false;
    }
  }
  ::close(client);
  ::close(server);
  return fromServer;
}

// The ServerHello messages in the server's plaintext TLS records, after
// its one-byte answer to SSLRequest: a HelloRetryRequest is one too.
int serverHellos(const std::string& bytes) {
  int hellos = 0;
  for (size_t at = 1; at + 5 <= bytes.size();) {
    auto type = static_cast<unsigned char>(bytes[at]);
    size_t length = static_cast<unsigned char>(bytes[at + 3]) << 8 | static_cast<unsigned char>(bytes[at + 4]);
    if (type == 22 && at + 5 < bytes.size() && bytes[at + 5] == 2) ++hellos;
    if (type == 23) break;  // encrypted from here on
    at += 5 + length;
  }
  return hellos;
}

TEST(TlsHello, OneServerHelloOnly) {
  int port = 0;
  int listener = listenOnLoopback(port);
  std::string fromServer;
  std::thread relay([&] { fromServer = relayOnce(listener); });
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.port = std::to_string(port);
  cfg.sslMode = pg::SslMode::parse("require");
  {
    auto c = pg::Conn::connect(cfg);
    ASSERT_TRUE(c) << c.error().text();
    EXPECT_TRUE(c->usesTls());
  }
  relay.join();
  ::close(listener);
  ASSERT_FALSE(fromServer.empty());
  EXPECT_EQ(fromServer[0], 'S');
  EXPECT_EQ(serverHellos(fromServer), 1);
}

}  // namespace
