// SPDX-License-Identifier: Apache-2.0
#pragma once
// The fake server of the targets that fuzz a whole session: one listening
// Unix-domain socket and one thread for the whole run. For each connection
// it sends the bytes it was handed, ends its side and reads whatever the
// client writes until the client closes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "pg/conn.hpp"

namespace fuzz {

[[noreturn]] inline void die(const char* what) {
  std::perror(what);
  std::abort();
}

class ScriptServer {
 public:
  // The one the process uses.
  static ScriptServer& get() {
    static ScriptServer* s = new ScriptServer;
    return *s;
  }

  // Hands the bytes to the server for the next connection, and returns that
  // connection's settings: user "fuzz", database "db", with a password
  // when asked.
  pg::ConnConfig next(std::string_view bytes, bool password) {
    {
      std::lock_guard lock(mu_);
      script_ = std::string(bytes);
      served_ = false;
    }
    pg::ConnConfig cfg;
    cfg.host = dir_;
    cfg.port = "5432";
    cfg.user = "fuzz";
    cfg.database = "db";
    if (password) cfg.password = "secret";
    return cfg;
  }

  // Waits until the server has seen the client close.
  void waitServed() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return served_; });
  }

 private:
  ScriptServer() {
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
    std::thread(&ScriptServer::serve, this).detach();
    std::atexit([] { get().removeFiles(); });
  }

  void removeFiles() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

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

}  // namespace fuzz
