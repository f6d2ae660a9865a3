// SPDX-License-Identifier: Apache-2.0
// Messages that announce the largest payloads. Only the header and a few
// bytes are sent; the heap watch shows that the announced size is not
// reserved before the bytes arrive.
#include <gtest/gtest.h>

#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "support/heap_watch.hpp"

TEST(MessageLength, LargestPayloadIsAcceptedOneMoreIsNot) {
  struct Case {
    uint32_t length;  // the length field: payload + 4
    std::string want;
  } cases[] = {
      {(1u << 30) + 4, "unexpected EOF"},  // accepted, then the stream ends inside it
      {(1u << 30) + 5, "invalid message length 1073741825"},
      {0xffffffff, "invalid message length 4294967291"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    peers::FakePeer peer([&](peers::PeerConn& p) {
      p.acceptStartup();
      p.readMsg();
      p.write(peers::rowDescription({"a"}) + "D" + peers::be32(c.length) + std::string(1000, 'x'));
    });
    auto conn = pg::Conn::connect(peer.config());
    ASSERT_TRUE(conn) << conn.error().text();
    testsupport::HeapWatch heap;
    auto r = conn->query("select");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.want);
    EXPECT_LT(heap.largestBlock(), size_t{1} << 20);
  }
}
