// SPDX-License-Identifier: Apache-2.0
#include "peers/fake_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace peers {

std::string be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }

std::string be32(uint32_t v) { return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v & 0xffff)); }

std::string msg(char type, std::string_view payload) {
  return type + be32(static_cast<uint32_t>(payload.size() + 4)) + std::string(payload);
}

std::string authRequest(uint32_t code, std::string_view data) { return msg('R', be32(code) + std::string(data)); }

std::string paramStatus(std::string_view name, std::string_view value) {
  return msg('S', std::string(name) + '\0' + std::string(value) + '\0');
}

std::string readyForQuery() { return msg('Z', "I"); }

std::string rowDescription(const std::vector<std::string>& names) {
  std::string p = be16(static_cast<uint16_t>(names.size()));
  // Table OID, column number, type OID (text), size, modifier, format.
  for (const auto& n : names) p += n + '\0' + be32(0) + be16(0) + be32(25) + be16(0xffff) + be32(0xffffffff) + be16(0);
  return msg('T', p);
}

std::string dataRow(const std::vector<std::optional<std::string>>& vals) {
  std::string p = be16(static_cast<uint16_t>(vals.size()));
  for (const auto& v : vals) p += v ? be32(static_cast<uint32_t>(v->size())) + *v : be32(0xffffffff);
  return msg('D', p);
}

std::string errorResponse(std::string_view code, std::string_view message, std::string_view detail) {
  std::string p = "SERROR";
  p += '\0';
  (p += 'C') += code;
  p += '\0';
  (p += 'M') += message;
  p += '\0';
  if (!detail.empty()) (((p += 'D') += detail) += '\0');
  return msg('E', p + '\0');
}

std::string commandComplete(std::string_view tag) { return msg('C', std::string(tag) + '\0'); }

std::string_view queryText(const FrontendMessage& m) {
  std::string_view sql(m.payload);
  if (sql.ends_with('\0')) sql.remove_suffix(1);
  return sql;
}

PeerConn::~PeerConn() {
  if (fd_ >= 0) ::close(fd_);
}

std::string PeerConn::read(size_t n) {
  std::string out;
  while (out.size() < n) {
    std::string part = readSome(n - out.size());
    if (part.empty()) break;
    out += part;
  }
  return out;
}

std::string PeerConn::readSome(size_t n) {
  std::string buf(n, '\0');
  ssize_t r = ::recv(fd_, buf.data(), n, 0);
  buf.resize(r > 0 ? static_cast<size_t>(r) : 0);
  return buf;
}

std::string PeerConn::readUntyped() {
  std::string head = read(4);
  if (head.size() < 4) return head;
  uint32_t len = static_cast<uint32_t>(static_cast<unsigned char>(head[0])) << 24 |
                 static_cast<uint32_t>(static_cast<unsigned char>(head[1])) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(head[2])) << 8 |
                 static_cast<unsigned char>(head[3]);
  return head + read(len < 4 ? 0 : len - 4);
}

FrontendMessage PeerConn::readMsg() {
  std::string type = read(1);
  if (type.empty()) return {};
  std::string rest = readUntyped();
  if (rest.size() < 4) return {};
  return {type[0], rest.substr(4)};
}

std::vector<FrontendMessage> PeerConn::readBatch(std::chrono::milliseconds quiet) {
  std::vector<FrontendMessage> batch{readMsg()};
  pollfd p{fd_, POLLIN, 0};
  while (batch.back().type != 0 && ::poll(&p, 1, static_cast<int>(quiet.count())) > 0) batch.push_back(readMsg());
  return batch;
}

void PeerConn::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t r = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (r <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(r));
  }
}

std::string PeerConn::acceptStartup() {
  std::string startup = readUntyped();
  write(authRequest(0) + paramStatus("server_version", "16.2") + readyForQuery());
  return startup;
}

void PeerConn::reset() {
  linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd_);
  fd_ = -1;
}

FakePeer::FakePeer(Script script) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ADD_FAILURE() << "fake peer cannot listen on 127.0.0.1";
    return;
  }
  port_ = std::to_string(ntohs(sa.sin_port));
  thread_ = std::thread([this, script = std::move(script)] {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Any further connection is refused at once rather than left waiting.
    ::shutdown(listener_, SHUT_RDWR);
    if (fd < 0) return;  // the test ended without connecting
    timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    PeerConn conn(fd);
    script(conn);
  });
}

void FakePeer::wait() {
  if (thread_.joinable()) thread_.join();
}

FakePeer::~FakePeer() {
  // Wakes an accept that no client will answer any more.
  ::shutdown(listener_, SHUT_RDWR);
  wait();
  ::close(listener_);
}

pg::ConnConfig FakePeer::config() const {
  pg::ConnConfig c;
  c.host = "127.0.0.1";
  c.port = port_;
  c.user = "alice";
  c.database = "db";
  c.sslMode = pg::SslMode::parse("disable");
  return c;
}

}  // namespace peers
