#include "peers/tls_peer.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace peers {
namespace {

bool readFull(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool sslReadFull(SSL* ssl, void* buf, size_t n) {
  size_t got = 0;
  while (n > 0) {
    if (SSL_read_ex(ssl, buf, n, &got) != 1) return false;
    buf = static_cast<char*>(buf) + got;
    n -= got;
  }
  return true;
}

pg::ossl::CtxPtr serverContext(const TlsPeer::Options& o) {
  pg::ossl::CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  SSL_CTX_use_certificate(ctx.get(), o.cert.x509.get());
  SSL_CTX_use_PrivateKey(ctx.get(), o.cert.key.get());
  for (const auto& c : o.chain) SSL_CTX_add1_chain_cert(ctx.get(), c.x509.get());
  if (o.tls11Only) {
    // Old protocol versions only exist at the lowest security level.
    SSL_CTX_set_security_level(ctx.get(), 0);
    SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_1_VERSION);
  }
  return ctx;
}

}  // namespace

TlsPeer::TlsPeer(Options opts) : opts_(std::move(opts)) {
  if (pipe(stop_) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "listen on 127.0.0.1: " << std::strerror(errno);
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    // A write to a client that has gone must not end the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    serve();
  });
}

TlsPeer::~TlsPeer() {
  (void)!::write(stop_[1], "x", 1);
  if (int fd = conn_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);  // ends a blocked TLS call
  thread_.join();
  ::close(listener_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

bool TlsPeer::waitReadable(int fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  while (::poll(p, 2, -1) < 0) {
  }
  return (p[1].revents & POLLIN) == 0;
}

void TlsPeer::serve() {
  if (!waitReadable(listener_)) return;
  int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  conn_ = fd;
  session(fd);
  conn_ = -1;
  ::close(fd);
}

void TlsPeer::session(int fd) {
  unsigned char request[8];
  if (!readFull(fd, request, sizeof request) || ::send(fd, "S", 1, MSG_NOSIGNAL) != 1) return;
  if (opts_.stall) {
    while (waitReadable(fd) && ::recv(fd, request, sizeof request, 0) > 0) {
    }
    return;
  }
  auto ctx = serverContext(opts_);
  pg::ossl::SslPtr ssl(SSL_new(ctx.get()));
  SSL_set_fd(ssl.get(), fd);
  if (SSL_accept(ssl.get()) != 1) return;
  // The startup message: a length that counts itself, then the rest.
  uint32_t len = 0;
  if (!sslReadFull(ssl.get(), &len, 4) || ntohl(len) < 4) return;
  std::string startup(ntohl(len) - 4, '\0');
  if (!sslReadFull(ssl.get(), startup.data(), startup.size())) return;
  static const char ready[] = {'R', 0, 0, 0, 8, 0, 0, 0, 0, 'Z', 0, 0, 0, 5, 'I'};
  size_t written = 0;
  if (SSL_write_ex(ssl.get(), ready, sizeof ready, &written) != 1) return;
  char rest[256];
  while (!opts_.hangUp && SSL_read_ex(ssl.get(), rest, sizeof rest, &written) == 1) {
  }
  SSL_shutdown(ssl.get());
}

}  // namespace peers
