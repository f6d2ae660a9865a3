#pragma once
// A fake server for one connection on 127.0.0.1: it answers the SSLRequest
// with "S" and runs TLS with a chosen certificate; after the handshake it
// completes a trust startup (AuthenticationOk, ReadyForQuery).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "peers/certs.hpp"

namespace peers {

class TlsPeer {
 public:
  struct Options {
    Cert cert{};
    std::vector<Cert> chain{};  // sent after cert
    bool tls11Only = false;   // offers nothing newer than TLS 1.1
    bool stall = false;       // answers "S", then never starts the handshake
    bool hangUp = false;      // closes the connection right after ReadyForQuery
  };

  explicit TlsPeer(Options opts);
  ~TlsPeer();  // stops serving and joins
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  std::string port() const { return std::to_string(port_); }

 private:
  void serve();
  void session(int fd);
  bool waitReadable(int fd);  // false once stopping

  Options opts_;
  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};  // a pipe that wakes the server for shutdown
  std::atomic<int> conn_{-1};
  std::thread thread_;
};

}  // namespace peers
