// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scripted fake server on a loopback port, for what a real server never
// sends: malformed or hostile messages, odd authentication requests, TLS with
// a chosen certificate. The script runs in a thread on the first connection;
// later ones are refused.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pg/conn.hpp"

namespace peers {

struct FrontendMessage {
  char type = 0;  // 0 at end of stream
  std::string payload;
};

// Backend messages, byte for byte.
std::string be16(uint16_t v);
std::string be32(uint32_t v);
std::string msg(char type, std::string_view payload);
std::string authRequest(uint32_t code, std::string_view data = {});
std::string paramStatus(std::string_view name, std::string_view value);
std::string readyForQuery();
std::string rowDescription(const std::vector<std::string>& names);
std::string dataRow(const std::vector<std::optional<std::string>>& vals);
// Fields S, C and M (and D when not empty), then the terminating zero byte.
std::string errorResponse(std::string_view code, std::string_view message, std::string_view detail = {});
std::string commandComplete(std::string_view tag);
// The text of a Query message's payload, without its terminating zero byte.
std::string_view queryText(const FrontendMessage& m);

// The accepted connection as the script sees it. Reads give up after a
// generous safety limit so a silent client cannot hang the test run.
class PeerConn {
 public:
  explicit PeerConn(int fd) : fd_(fd) {}
  ~PeerConn();
  PeerConn(const PeerConn&) = delete;
  PeerConn& operator=(const PeerConn&) = delete;

  int fd() const { return fd_; }
  // Exactly n bytes, or fewer when the client stops sending.
  std::string read(size_t n);
  // Whatever arrives next, at most n bytes; empty at end of stream.
  std::string readSome(size_t n = 65536);
  // A message without a type byte (startup message, SSLRequest), length included.
  std::string readUntyped();
  FrontendMessage readMsg();
  // The next message and every one that follows it without a pause of
  // `quiet`: the messages a client sent before waiting for an answer.
  std::vector<FrontendMessage> readBatch(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
  // Sends all bytes; errors (a client that has gone) are ignored.
  void write(std::string_view bytes);
  // Reads the startup message, then sends AuthenticationOk, server_version
  // 16.2 and ReadyForQuery. Returns the startup message.
  std::string acceptStartup();
  // Closes with a reset rather than an orderly end of stream.
  void reset();

 private:
  int fd_;
};

class FakePeer {
 public:
  using Script = std::function<void(PeerConn&)>;

  explicit FakePeer(Script script);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  const std::string& port() const { return port_; }
  // 127.0.0.1 at the peer's port, user "alice", database "db", sslmode disable.
  pg::ConnConfig config() const;
  // Waits until the script has finished.
  void wait();

 private:
  int listener_ = -1;
  std::string port_;
  std::thread thread_;
};

}  // namespace peers
