// SPDX-License-Identifier: Apache-2.0
// The client's side of a whole session against a hostile server: the input,
// after one byte of settings, is every byte the server sends. A thread plays
// the server on a Unix-domain socket: it sends the bytes, ends its side and
// reads whatever the client writes until the client closes. The client is the
// real Conn: the startup exchange with password authentication, then a batch
// of three queries sent at once and a query on its own, each answer read to
// its ReadyForQuery, and the orderly close.
//
// Settings byte: bit 0 gives the client a password; bits 1-2 and 3-4 choose
// the result budgets of the answers (none, 0, 512 bytes, 4 KiB), taken in
// turn.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "pg/conn.hpp"
#include "pg/result.hpp"
#include "snapshot/result_json.hpp"

namespace {

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

class Server;
Server& server();

// The fake server: one listening socket and one thread, for the whole run.
class Server {
 public:
  Server() {
    char tmpl[] = "/tmp/ostrel-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) die("mkdtemp");
    dir_ = tmpl;
    path_ = dir_ + "/.s.PGSQL.5432";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 4) != 0) {
      die("listen");
    }
    std::thread(&Server::serve, this).detach();
    std::atexit([] { server().removeFiles(); });
  }

  void removeFiles() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  const std::string& dir() const { return dir_; }

  // Hands the bytes to the server for the next connection.
  void expect(std::string bytes) {
    std::lock_guard lock(mu_);
    script_ = std::move(bytes);
    served_ = false;
  }

  // Waits until the server has seen the client close.
  void waitServed() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return served_; });
  }

 private:
  void serve() {
    for (;;) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string script;
      {
        std::lock_guard lock(mu_);
        script = script_;
      }
      for (size_t off = 0; off < script.size();) {
        ssize_t n = send(fd, script.data() + off, script.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;  // the client has gone
        off += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      char sink[4096];
      while (read(fd, sink, sizeof sink) > 0) {
      }
      close(fd);
      {
        std::lock_guard lock(mu_);
        served_ = true;
      }
      done_.notify_one();
    }
  }

  std::string dir_, path_;
  int listener_ = -1;
  std::mutex mu_;
  std::condition_variable done_;
  std::string script_;
  bool served_ = true;
};

Server& server() {
  static Server* s = new Server;
  return *s;
}

// What the collector does with a result: reads every value in every way and
// writes it into the snapshot.
void use(const pg::Result& r) {
  for (const pg::Row& row : r.rows) {
    for (const std::string& col : r.cols) {
      (void)row.str(col);
      (void)row.integer(col);
      (void)row.boolean(col);
      (void)row.has(col);
    }
  }
  std::string json = snapshot::resultJson(r);
  // The hint sizes buffers; escapes may only add to it.
  if (json.size() < snapshot::resultJsonSize(r, 0)) {
    std::fprintf(stderr, "resultJsonSize %zu above the written %zu bytes\n", snapshot::resultJsonSize(r, 0), json.size());
    std::abort();
  }
  pg::Result back;
  if (!snapshot::readResult(back, json)) {
    std::fprintf(stderr, "written result does not read back\n");
    std::abort();
  }
}

constexpr size_t kBudgets[] = {SIZE_MAX, 0, 512, 4096};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Server& srv = server();
  const uint8_t settings = data[0];
  srv.expect(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  pg::ConnConfig cfg;
  cfg.host = srv.dir();
  cfg.port = "5432";
  cfg.user = "fuzz";
  cfg.database = "db";
  if (settings & 1) cfg.password = "secret";
  {
    auto conn = pg::Conn::connect(cfg);
    if (conn) {
      (void)conn->params();
      const std::string batch[] = {"select 1", "select 2", "select 3"};
      int turn = 0;
      auto budget = [&] { return kBudgets[settings >> (1 + 2 * (turn++ % 2)) & 3]; };
      conn->queryBatch(batch, budget, [](base::Expected<pg::Result> r) {
        if (r) use(*r);
      });
      if (auto r = conn->query("select 4", budget())) use(*r);
    }
  }
  srv.waitServed();
  return 0;
}
