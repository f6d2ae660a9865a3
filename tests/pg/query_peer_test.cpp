// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "pg/limits.hpp"
#include "support/heap_watch.hpp"

using namespace std::string_literals;
using peers::be16;
using peers::be32;
using peers::msg;

namespace {

const std::string kDone = peers::commandComplete("SELECT 1") + peers::readyForQuery();

// Serves the startup exchange, then answers each Query with the next reply.
std::unique_ptr<peers::FakePeer> servePeer(std::vector<std::string> replies) {
  return std::make_unique<peers::FakePeer>([replies = std::move(replies)](peers::PeerConn& p) {
    p.acceptStartup();
    for (const auto& r : replies) {
      if (p.readMsg().type != 'Q') return;
      p.write(r);
    }
    p.readMsg();  // Terminate, or the end of the stream
  });
}

using Rows = std::vector<std::vector<pg::Value>>;

// This process's descriptor for its connection to the peer listening on port.
int clientSocketTo(const std::string& port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET &&
        std::to_string(ntohs(sa.sin_port)) == port) {
      return fd;
    }
  }
  return -1;
}

// Sends filler until the connection takes nothing more, so that the next
// write must wait: a peer that never reads still lets a trickle through at
// first, so only a quiet while counts as full.
void fillSendBuffer(int fd) {
  using namespace std::chrono_literals;
  ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  int size = 16384;  // a small fixed buffer fills fast and does not grow
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
  const std::string filler(65536, 'x');
  for (auto quietSince = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - quietSince < 500ms;) {
    // Down to single bytes: a short message fits where a large one does not.
    for (size_t n = filler.size(); n > 0; n /= 16) {
      while (::send(fd, filler.data(), n, MSG_NOSIGNAL) > 0) quietSince = std::chrono::steady_clock::now();
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    }
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

TEST(QueryPeer, AnswersARealServerNeverSends) {
  const std::string rowA = peers::rowDescription({"a"});
  struct Case {
    std::string name, reply;
    std::vector<std::string> cols;
    Rows rows;
    std::string wantError;  // empty: success
    bool broken;
  } cases[] = {
      {"row before description", peers::dataRow({"x"}) + rowA + peers::dataRow({"1"}) + kDone, {"a"}, {{"1"}}, "", false},
      {"notices and parameters between", msg('N', "SNOTICE\0\0"s) + rowA + msg('S', "a\0b\0"s) + peers::dataRow({"1"}) + kDone,
       {"a"}, {{"1"}}, "", false},
      {"empty query", msg('I', "") + peers::readyForQuery(), {}, {}, "", false},
      {"any negative length is NULL", rowA + msg('D', be16(1) + be32(0xfffffffe)) + kDone, {"a"}, {{std::nullopt}}, "", false},
      {"fewer values than columns", peers::rowDescription({"a", "b"}) + peers::dataRow({"x"}) + kDone, {"a", "b"}, {{"x"}},
       "", false},
      {"two errors", peers::errorResponse("42000", "first") + peers::errorResponse("XX000", "second") + peers::readyForQuery(),
       {}, {}, "ERROR: first (SQLSTATE 42000)", false},
      {"error after rows", rowA + peers::dataRow({"1"}) + peers::dataRow({"2"}) + peers::errorResponse("57014", "canceled") +
       peers::readyForQuery(), {}, {}, "ERROR: canceled (SQLSTATE 57014)", false},
      {"truncated error", msg('E', "SERROR\0C42000\0Mcut"s) + peers::readyForQuery(), {}, {}, "ERROR:  (SQLSTATE 42000)", false},
      {"empty error", msg('E', "") + peers::readyForQuery(), {}, {}, ":  (SQLSTATE )", false},
      {"description without count", msg('T', "\0"s), {}, {}, "protocol error: malformed RowDescription message", true},
      {"name without zero byte", msg('T', be16(1) + "abc"), {}, {}, "protocol error: malformed RowDescription message", true},
      {"short type data", msg('T', be16(1) + "a\0"s + std::string(17, '\0')), {}, {},
       "protocol error: malformed RowDescription message", true},
      {"more columns than described", msg('T', be16(2) + peers::rowDescription({"a"}).substr(7)), {}, {},
       "protocol error: malformed RowDescription message", true},
      {"row without count", rowA + msg('D', ""), {}, {}, "protocol error: malformed DataRow message", true},
      {"value beyond payload", rowA + msg('D', be16(1) + be32(10) + "abc"), {}, {}, "protocol error: malformed DataRow message", true},
      {"length cut off", rowA + msg('D', be16(1) + "\0\0"s), {}, {}, "protocol error: malformed DataRow message", true},
      {"fewer values than count", rowA + msg('D', be16(2) + be32(1) + "x"), {}, {}, "protocol error: malformed DataRow message", true},
      {"ready before the statement's end", rowA + peers::dataRow({"1"}) + peers::readyForQuery(), {}, {},
       "protocol error: ReadyForQuery before the end of a statement", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = servePeer({c.reply, peers::rowDescription({"next"}) + kDone});
    auto conn = pg::Conn::connect(peer->config());
    ASSERT_TRUE(conn) << conn.error().text();
    auto r = conn->query("select");
    if (c.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(r->cols, c.cols);
      Rows rows;
      for (const auto& row : r->rows) rows.push_back(row.values());
      EXPECT_EQ(rows, c.rows);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.wantError);
      EXPECT_EQ(pg::findPgError(r.error()) != nullptr, !c.broken);
    }
    // A server error leaves the connection ready; anything else breaks it.
    auto next = conn->query("select");
    if (c.broken) {
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error().text(), "connection unusable after earlier failure: " + c.wantError);
    } else {
      ASSERT_TRUE(next) << next.error().text();
      EXPECT_EQ(next->cols, std::vector<std::string>{"next"});
    }
  }
}

// A result larger than the caller's budget is read to its end and dropped,
// never held whole, and the connection stays ready for the next query.
TEST(QueryPeer, OversizedResultIsDroppedAndTheConnectionStaysUsable) {
  const std::string wideRow = peers::dataRow(std::vector<std::optional<std::string>>(65535));  // 2.6 MB in memory
  std::string tenWideRows = peers::rowDescription({"a"});
  for (int i = 0; i < 10; ++i) tenWideRows += wideRow;
  std::string hundredWideRows = peers::rowDescription({"a"});
  for (int i = 0; i < 100; ++i) hundredWideRows += wideRow;
  // 79 kB on the wire, twice that in memory: the index holds every name again.
  std::vector<std::string> longNames;
  for (int i = 1000; i < 2000; ++i) longNames.push_back(std::string(56, 'n') + std::to_string(i));
  const size_t mib = size_t{1} << 20;
  struct Case {
    const char* name;
    std::string reply;
    size_t limit;
    std::string wantError;  // empty: the rows arrive
  } cases[] = {
      {"100 rows of 65,535 NULLs", hundredWideRows + kDone, 64 * mib, "result set too large"},
      {"one value beyond the limit", peers::rowDescription({"a"}) + peers::dataRow({std::string(2 * mib, 'x')}) + kDone,
       mib, "result set too large"},
      {"a later statement does not revive it",
       hundredWideRows + peers::rowDescription({"b"}) + peers::dataRow({"1"}) + kDone, 64 * mib,
       "result set too large"},
      {"a server error still wins", hundredWideRows + peers::errorResponse("57014", "canceled") + peers::readyForQuery(),
       64 * mib, "ERROR: canceled (SQLSTATE 57014)"},
      {"the column index counts too", peers::rowDescription(longNames) + kDone, 100000, "result set too large"},
      {"within the limit", tenWideRows + kDone, 64 * mib, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = servePeer({c.reply, peers::rowDescription({"next"}) + kDone});
    auto conn = pg::Conn::connect(peer->config());
    ASSERT_TRUE(conn) << conn.error().text();
    testsupport::HeapWatch heap;
    auto r = conn->query("select", c.limit);
    if (c.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(r->rows.size(), 10u);
      EXPECT_LE(pg::resultBytes(*r), c.limit);
      // What is counted is what is held, give or take one message.
      EXPECT_LE(heap.peakBytes(), pg::resultBytes(*r) + mib);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.wantError);
    }
    auto next = conn->query("select", c.limit);
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(next->cols, std::vector<std::string>{"next"});
  }
}

// A message longer than a server sends costs no more than its cap: an error
// keeps its start, cut with a mark; a row description beyond its cap refuses
// the result unread, whatever the caller's limit; notices and parameter
// changes are skipped unread. The connection stays usable.
TEST(QueryPeer, LongMessagesCostNoMoreThanTheirCaps) {
  const size_t big = size_t{8} << 20;
  const std::string rows = peers::rowDescription({"a"}) + peers::dataRow({"1"}) + kDone;
  const std::string longDescription = peers::rowDescription(std::vector<std::string>(65535, std::string(120, 'c')));
  auto repeat = [](std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The fields before the message: "SERROR\0C42000\0M".
  const size_t messageKept = pg::kMaxErrorResponse - 15;
  struct Case {
    const char* name;
    std::string reply;
    std::string wantError;  // empty: the rows arrive
  } cases[] = {
      {"an error of 8 MiB", peers::errorResponse("42000", std::string(big, 'x')) + peers::readyForQuery(),
       "ERROR: " + std::string(messageKept, 'x') + std::string(pg::kCutMark) + " (SQLSTATE 42000)"},
      // The cap falls inside an "é": the half of it is dropped.
      {"an error cut inside a character", peers::errorResponse("42000", "xy" + repeat("\u00e9", big / 2)) +
       peers::readyForQuery(), "ERROR: xy" + repeat("\u00e9", (messageKept - 2) / 2) + std::string(pg::kCutMark) +
       " (SQLSTATE 42000)"},
      {"a notice of 8 MiB", msg('N', "SNOTICE\0M"s + std::string(big, 'x') + "\0\0"s) + rows, ""},
      {"a parameter change of 8 MiB", peers::paramStatus("p", std::string(big, 'x')) + rows, ""},
      {"a row description of 8 MiB", longDescription + kDone,
       "result set too large: a row description of " + std::to_string(longDescription.size() - 5) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = servePeer({c.reply, rows});
    auto conn = pg::Conn::connect(peer->config());
    ASSERT_TRUE(conn) << conn.error().text();
    testsupport::HeapWatch heap;
    auto r = conn->query("select", SIZE_MAX);
    if (c.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(r->rows.size(), 1u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.wantError);
    }
    EXPECT_LT(heap.peakBytes(), size_t{1} << 20);
    auto next = conn->query("select", SIZE_MAX);
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(next->rows.size(), 1u);
  }
}

TEST(QueryPeer, PeerGoneMidQueryAndClose) {
  peers::FakePeer peer([](peers::PeerConn& p) {
    p.acceptStartup();
    p.readMsg();
    p.reset();
  });
  auto conn = pg::Conn::connect(peer.config());
  ASSERT_TRUE(conn) << conn.error().text();
  auto r = conn->query("select 1");
  ASSERT_FALSE(r);
  auto next = conn->query("select 1");
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().text(), "connection unusable after earlier failure: " + r.error().text());
  conn->close();
  conn->close();
}

TEST(QueryPeer, CloseAfterThePeerHasGone) {
  for (bool reset : {false, true}) {
    peers::FakePeer peer([reset](peers::PeerConn& p) {
      p.acceptStartup();
      if (reset) p.reset();
    });
    auto conn = pg::Conn::connect(peer.config());
    ASSERT_TRUE(conn) << conn.error().text();
    peer.wait();
    conn->close();  // reports nothing, raises no signal
    conn->close();
  }
}

// A peer that stops reading must not hold Close (and so the program's end):
// its goodbye gives up after a short while.
TEST(QueryPeer, CloseToAPeerThatStopsReading) {
  std::promise<void> release;
  peers::FakePeer peer([done = release.get_future().share()](peers::PeerConn& p) {
    p.acceptStartup();
    done.wait();  // reads nothing more
  });
  struct Release {
    std::promise<void>& p;
    ~Release() { p.set_value(); }
  } releaseAtEnd{release};  // before the peer is joined, also when an assertion ends the test

  auto conn = pg::Conn::connect(peer.config());
  ASSERT_TRUE(conn) << conn.error().text();
  int fd = clientSocketTo(peer.port());
  ASSERT_GE(fd, 0);
  fillSendBuffer(fd);
  if (HasFatalFailure()) return;

  std::promise<void> closed;
  std::thread closer([&] {
    conn->close();
    closed.set_value();
  });
  bool returned = closed.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!returned) ::shutdown(fd, SHUT_RDWR);  // sets the stuck write free so the run goes on
  closer.join();
  EXPECT_TRUE(returned) << "Close still blocked after 5 s on a peer that does not read";
}

namespace {

// A peer that reads what the client sends before it waits (peers::readBatch)
// and only then answers, each reply after `pause`; it logs arrivals ("> sql")
// and answers ("< sql"). With no reply left it closes, or with `hold` keeps
// the connection open without a word until the client goes.
std::unique_ptr<peers::FakePeer> batchPeer(std::vector<std::string> replies, std::chrono::milliseconds pause,
                                           bool hold, std::vector<std::string>& log) {
  return std::make_unique<peers::FakePeer>([=, &log](peers::PeerConn& p) {
    p.acceptStartup();
    std::vector<peers::FrontendMessage> batch = p.readBatch();
    for (const auto& m : batch) log.push_back("> " + std::string(peers::queryText(m)));
    for (size_t i = 0; i < replies.size() && i < batch.size(); ++i) {
      std::this_thread::sleep_for(pause);
      p.write(replies[i]);
      log.push_back("< " + std::string(peers::queryText(batch[i])));
    }
    if (hold) p.readMsg();
  });
}

}  // namespace

// The queries of a batch all arrive before the first answer is sent. A
// connection that dies fails the rest of the batch at once. Each answer has
// its own deadline, counted from the end of the one before: replies 600 ms
// apart pass a 1 s deadline that a deadline for the whole batch would not.
TEST(QueryPeer, BatchArrivesWholeAndFaultsStayTheirOwn) {
  using namespace std::chrono_literals;
  auto answer = [](const std::string& col) { return peers::rowDescription({col}) + kDone; };
  const std::string timeout = "read tcp 127\\.0\\.0\\.1:[0-9]+->127\\.0\\.0\\.1:[0-9]+: i/o timeout";
  const std::string unusable = "connection unusable after earlier failure: ";
  const std::string unended = "protocol error: ReadyForQuery before the end of a statement";
  struct Case {
    std::string name;
    std::vector<std::string> replies;
    std::chrono::milliseconds pause;
    bool hold;
    std::vector<std::string> want;  // per query: the column, or a pattern of the error
  } cases[] = {
      {"all answered", {answer("a"), answer("b"), answer("c"), answer("d")}, 0ms, false, {"a", "b", "c", "d"}},
      {"server gone after the first answer", {answer("a")}, 0ms, false, {"a", "EOF", unusable + "EOF", unusable + "EOF"}},
      {"stall after two answers", {answer("a"), answer("b")}, 600ms, true, {"a", "b", timeout, unusable + timeout}},
      // Taken for the next answer, it would hand every later query the
      // answer to the one before.
      {"a ReadyForQuery too many", {answer("a") + peers::readyForQuery(), answer("b"), answer("c"), answer("d")}, 0ms,
       false, {"a", unended, unusable + unended, unusable + unended}},
  };
  const std::vector<std::string> sqls = {"select 1", "select 2", "select 3", "select 4"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto peer = batchPeer(c.replies, c.pause, c.hold, log);
    pg::ConnConfig cfg = peer->config();
    cfg.queryTimeout = -std::chrono::seconds(14);  // a deadline of 1 s for each answer
    auto conn = pg::Conn::connect(cfg);
    ASSERT_TRUE(conn) << conn.error().text();
    std::vector<std::string> got;
    conn->queryBatch(sqls, [] { return SIZE_MAX; }, [&](base::Expected<pg::Result> r) {
      got.push_back(r ? (r->cols.empty() ? "" : r->cols.front()) : r.error().text());
    });
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_THAT(got[i], ::testing::MatchesRegex(c.want[i])) << i;
    conn->close();
    peer->wait();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"> select 1", "> select 2", "> select 3", "> select 4"}));
  }
}

// A batch far larger than the socket buffers, to a peer that, like a server,
// reads the next query only once it has sent the whole answer to the one
// before: the answers must be read while the batch is still going out, or
// both sides wait on each other until the deadline.
TEST(QueryPeer, BatchLargerThanTheSocketBuffers) {
  constexpr size_t kQueries = 8;
  const std::string value(256 << 10, 'v');
  const std::string answer = peers::rowDescription({"v"}) + peers::dataRow({value}) + kDone;
  // Small send buffers that do not grow; the receive buffers keep their size
  // (shrinking one under an open window makes the kernel drop data).
  auto shrinkSendBuffer = [](int fd) {
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  };
  peers::FakePeer peer([&](peers::PeerConn& p) {
    p.acceptStartup();
    shrinkSendBuffer(p.fd());
    for (size_t i = 0; i < kQueries && p.readMsg().type == 'Q'; ++i) p.write(answer);
    p.readMsg();  // Terminate, or the end of the stream
  });
  pg::ConnConfig cfg = peer.config();
  cfg.queryTimeout = -std::chrono::seconds(10);  // 5 s for each answer
  auto conn = pg::Conn::connect(cfg);
  ASSERT_TRUE(conn) << conn.error().text();
  shrinkSendBuffer(clientSocketTo(peer.port()));

  const std::vector<std::string> sqls(kQueries, "select 'v' as v /*" + std::string(64 << 10, ' ') + "*/");
  size_t whole = 0;
  conn->queryBatch(sqls, [] { return SIZE_MAX; }, [&](base::Expected<pg::Result> r) {
    ASSERT_TRUE(r) << r.error().text();
    if (r->rows.size() == 1 && r->rows[0].str("v") == value) ++whole;
  });
  EXPECT_EQ(whole, kQueries);
  conn->close();
}
