// SPDX-License-Identifier: Apache-2.0
// A TCP relay on 127.0.0.1 that holds every chunk of bytes, in each
// direction, for a fixed delay before passing it on, and a new connection's
// first bytes for the round trip of its TCP handshake too: a slow link between a
// client and a server on the same machine, for the whole-run benchmark
// (scripts/bench-run). It can also write down the Query texts each client
// sends, so that another client can replay the same statements over the same
// connections.
//
//   latency_proxy UPSTREAM_PORT DELAY_MS [CAPTURE_DIR]
//
// Prints the port it listens on, then relays until killed. Connection n (from
// 1) is captured as CAPTURE_DIR/n.db (the database of its startup message)
// and CAPTURE_DIR/n.sql (its Query texts, each ended by a zero byte).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes in flight in one direction, each chunk with the time it may leave.
class Line {
 public:
  void put(std::optional<std::string> chunk, Clock::time_point due) {
    std::lock_guard lock(mu_);
    chunks_.push_back({std::move(chunk), due});
    ready_.notify_one();
  }
  // The next chunk once it is due; nullopt for the end of the stream.
  std::optional<std::string> take() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !chunks_.empty(); });
    auto [chunk, due] = std::move(chunks_.front());
    chunks_.pop_front();
    lock.unlock();
    std::this_thread::sleep_until(due);
    return chunk;
  }

 private:
  struct Item {
    std::optional<std::string> chunk;
    Clock::time_point due;
  };
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Item> chunks_;
};

// Follows the frontend messages of one connection and writes down the
// database it asks for and its Query texts; nothing else (no password).
class Capture {
 public:
  Capture(const std::string& dir, int n)
      : db_(dir + "/" + std::to_string(n) + ".db"), sql_(dir + "/" + std::to_string(n) + ".sql", std::ios::binary) {}

  void feed(const std::string& bytes) {
    buf_ += bytes;
    for (;;) {
      size_t head = started_ ? 5 : 4;
      if (buf_.size() < head) return;
      uint32_t len = be32(buf_.data() + head - 4);
      size_t whole = head - 4 + len;
      if (len < 4 || buf_.size() < whole) return;
      std::string body = buf_.substr(head, whole - head);
      if (!started_) {
        started_ = be32(body.data()) == 196608;  // protocol 3.0, not an SSLRequest
        if (started_) db_ << startupValue(body.substr(4), "database");
        db_.flush();
      } else if (buf_[0] == 'Q') {
        sql_.write(body.data(), static_cast<std::streamsize>(body.size()));  // the text and its zero byte
        sql_.flush();
      }
      buf_.erase(0, whole);
    }
  }

 private:
  static uint32_t be32(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | u[3];
  }
  static std::string startupValue(const std::string& params, const std::string& key) {
    for (size_t pos = 0; pos < params.size();) {
      std::string name = params.c_str() + pos;
      pos += name.size() + 1;
      if (pos >= params.size()) break;
      std::string value = params.c_str() + pos;
      pos += value.size() + 1;
      if (name == key) return value;
    }
    return "";
  }

  std::ofstream db_;
  std::ofstream sql_;
  std::string buf_;
  bool started_ = false;
};

// Reads from `from` and puts each chunk on the line, due after the delay.
void receive(int from, Line& line, std::chrono::milliseconds delay, Capture* capture) {
  std::string buf(65536, '\0');
  for (;;) {
    ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    std::string chunk(buf.data(), static_cast<size_t>(n));
    if (capture) capture->feed(chunk);
    line.put(std::move(chunk), Clock::now() + delay);
  }
  line.put(std::nullopt, Clock::now() + delay);
}

// Writes the chunks of the line to `to` as they fall due; passes the end on.
void deliver(Line& line, int to) {
  while (auto chunk = line.take()) {
    for (size_t off = 0; off < chunk->size();) {
      ssize_t n = ::send(to, chunk->data() + off, chunk->size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  ::shutdown(to, SHUT_WR);
}

int dialUpstream(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void relay(int client, int upstreamPort, std::chrono::milliseconds delay, std::optional<Capture> capture) {
  // The kernel completed the client's TCP handshake at once; over the slow
  // link it takes a round trip before the first byte can go, so nothing
  // passes until then.
  std::this_thread::sleep_for(2 * delay);
  int server = dialUpstream(upstreamPort);
  if (server < 0) {
    ::close(client);
    return;
  }
  for (int fd : {client, server}) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  Line up, down;
  std::thread a(receive, client, std::ref(up), delay, capture ? &*capture : nullptr);
  std::thread b(deliver, std::ref(up), server);
  std::thread c(receive, server, std::ref(down), delay, nullptr);
  std::thread d(deliver, std::ref(down), client);
  a.join();
  b.join();
  c.join();
  d.join();
  ::close(client);
  ::close(server);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: latency_proxy UPSTREAM_PORT DELAY_MS [CAPTURE_DIR]\n");
    return 2;
  }
  const int upstreamPort = std::atoi(argv[1]);
  const std::chrono::milliseconds delay(std::atoi(argv[2]));
  const std::string captureDir = argc == 4 ? argv[3] : "";

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    std::perror("latency_proxy: listen on 127.0.0.1");
    return 1;
  }
  std::printf("%d\n", ntohs(sa.sin_port));
  std::fflush(stdout);
  for (int n = 1;; ++n) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::optional<Capture> capture;
    if (!captureDir.empty()) capture.emplace(captureDir, n);
    std::thread(relay, client, upstreamPort, delay, std::move(capture)).detach();
  }
}
