// SPDX-License-Identifier: Apache-2.0
#include "peers/tls_peer.hpp"

#include <openssl/ssl.h>

#include <csignal>

namespace peers {
namespace {

pg::openssl::CtxPtr serverContext(const TlsPeerOptions& o) {
  pg::openssl::CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  // Serves whatever certificate a case gives it, weak ones too: judging them
  // is the client's part.
  SSL_CTX_set_security_level(ctx.get(), 0);
  SSL_CTX_use_certificate(ctx.get(), o.cert.x509.get());
  SSL_CTX_use_PrivateKey(ctx.get(), o.cert.key.get());
  for (const auto& c : o.chain) SSL_CTX_add1_chain_cert(ctx.get(), c.x509.get());
  if (o.tls11Only) {
    // Old protocol versions only exist at the lowest security level.
    SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_1_VERSION);
  }
  return ctx;
}

void serveTLS(const TlsPeerOptions& opts, PeerConn& conn) {
  // OpenSSL writes to the socket with write(): a client that has gone must not
  // end the test process with SIGPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  conn.readUntyped();  // the SSLRequest
  conn.write("S");
  if (opts.stall) {
    while (!conn.readSome().empty()) {
    }
    return;
  }
  auto ctx = serverContext(opts);
  pg::openssl::SslPtr ssl(SSL_new(ctx.get()));
  SSL_set_fd(ssl.get(), conn.fd());
  if (SSL_accept(ssl.get()) != 1) return;
  // The startup message, written at once and so arriving in one record.
  char buf[4096];
  size_t got = 0;
  if (SSL_read_ex(ssl.get(), buf, sizeof buf, &got) != 1) return;
  std::string ready = authRequest(0) + readyForQuery();
  if (SSL_write_ex(ssl.get(), ready.data(), ready.size(), &got) != 1) return;
  while (!opts.hangUp && SSL_read_ex(ssl.get(), buf, sizeof buf, &got) == 1) {
  }
  SSL_shutdown(ssl.get());
}

}  // namespace

TlsPeer::TlsPeer(Options opts) : FakePeer([opts = std::move(opts)](PeerConn& conn) { serveTLS(opts, conn); }) {}

}  // namespace peers
