// SPDX-License-Identifier: Apache-2.0
// Reading after a read that emptied the socket: the stream waits before the
// next recv, and that wait must still see new bytes, the end and the deadline.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pg/socket.hpp"

namespace {

struct Pair {
  pg::Socket ours;
  base::UniqueFd theirs;
};

Pair connectedPair() {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  return {pg::Socket(base::UniqueFd(fds[0]), "pair"), base::UniqueFd(fds[1])};
}

std::string readSome(pg::Stream& s) {
  char buf[16];
  auto r = s.read(buf, sizeof buf);
  EXPECT_TRUE(r) << r.error().text();
  return r ? std::string(buf, *r) : "";
}

TEST(SocketRead, AfterAShortRead) {
  auto [s, peer] = connectedPair();
  ASSERT_EQ(write(peer.get(), "abc", 3), 3);
  EXPECT_EQ(readSome(s), "abc");  // less than asked for: the socket is empty now

  // Bytes that came since are read, through readNow's wait as through read's.
  ASSERT_EQ(write(peer.get(), "de", 2), 2);
  char buf[16];
  auto step = s.readNow(buf, sizeof buf);
  ASSERT_TRUE(step);
  if (step->n == 0) step = s.readNow(buf, sizeof buf);  // asked to wait first: the next one reads
  ASSERT_TRUE(step);
  EXPECT_EQ(std::string(buf, step->n), "de");
  ASSERT_EQ(write(peer.get(), "f", 1), 1);
  EXPECT_EQ(readSome(s), "f");

  // Nothing more: the deadline ends the wait as it always did.
  s.setDeadline(pg::deadlineAfter(std::chrono::milliseconds(20)));
  auto late = s.read(buf, sizeof buf);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "read pair: i/o timeout");

  // The end of the stream.
  s.setDeadline(std::nullopt);
  ASSERT_EQ(write(peer.get(), "g", 1), 1);
  EXPECT_EQ(readSome(s), "g");
  peer.reset();
  auto end = s.read(buf, sizeof buf);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind(), base::Error::Kind::Eof);
}

}  // namespace
