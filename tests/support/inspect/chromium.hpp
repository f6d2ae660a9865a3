// SPDX-License-Identifier: Apache-2.0
#pragma once
// Debian's headless Chromium for the tests of the HTML view, and a trap
// that counts the connections a browser makes to its proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace inspecttest {

// Loads url in a fresh profile, with nothing in the background that could
// reach the network, and returns what the browser printed.
inline testsupport::ChildResult chromium(const std::vector<std::string>& extra, const std::string& url) {
  testsupport::TempDir profile;
  std::vector<std::string> args = {"120", "/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-quic", "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  return testsupport::runProgramAt("/usr/bin/timeout", args, {"HOME=" + profile.path(), "PATH=/usr/bin:/bin"}, ".", "");
}

// A listener on 127.0.0.1 that takes the first line of every connection
// and closes it: a browser sent to it as its proxy reports each request it
// tries to make ("GET http://host/path HTTP/1.1", "CONNECT host:443 …").
class ProxyTrap {
 public:
  ProxyTrap() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        timeval wait{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buf[512];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        std::string head(buf, n > 0 ? static_cast<size_t>(n) : 0);
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(head.substr(0, head.find("\r\n")));
        ::close(c);
      }
    });
  }
  ~ProxyTrap() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  ProxyTrap(const ProxyTrap&) = delete;
  ProxyTrap& operator=(const ProxyTrap&) = delete;

  // The browser flags that send every request, loopback ones too, here.
  std::vector<std::string> flags() const {
    return {"--proxy-server=127.0.0.1:" + std::to_string(port_), "--proxy-bypass-list=<-loopback>"};
  }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace inspecttest
