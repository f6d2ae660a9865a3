// SPDX-License-Identifier: Apache-2.0
#include "pg/tls.hpp"

#include <openssl/err.h>

#include "base/quote.hpp"
#include "pg/host_match.hpp"
#include "pg/openssl.hpp"
#include "pg/tls_roots.hpp"
#include "pg/tls_stream.hpp"
#include "pg/tls_verify.hpp"

namespace pg {
namespace {

// What the peer verification of one handshake needs, and what it found.
struct Verification {
  PeerCheck check;
  base::Expected<void> outcome;
};

// Called by OpenSSL with the chain the server sent; the session carries the
// Verification as its application data.
int verifyCallback(X509_STORE_CTX* ctx, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* v = ssl ? static_cast<Verification*>(SSL_get_app_data(ssl)) : nullptr;
  if (v == nullptr) return 0;
  v->outcome = verifyPeer(v->check, X509_STORE_CTX_get0_cert(ctx), X509_STORE_CTX_get0_untrusted(ctx));
  if (v->outcome) return 1;
  X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

// The client certificate, its chain and key, for a server that asks.
base::Expected<void> useIdentity(SSL* ssl, const ClientIdentity& id) {
  bool ok = SSL_use_certificate(ssl, id.cert.get()) == 1 && SSL_use_PrivateKey(ssl, id.key.get()) == 1;
  for (const openssl::X509Ptr& c : id.chain) ok = ok && SSL_add1_chain_cert(ssl, c.get()) == 1;
  if (!ok) return base::fail(openssl::takeErrorText("cannot use the client certificate"));
  return {};
}

// TLS 1.2 at least. The library never verifies on its own: the verify modes
// replace its verification with verifyCallback, whose verdict ends the
// handshake (OpenSSL heeds the verdict only with SSL_VERIFY_PEER).
base::Expected<openssl::SslPtr> clientSession(bool verify, const std::string& host, const ClientIdentity* identity) {
  openssl::CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    return base::fail(openssl::takeErrorText("cannot set up TLS"));
  }
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  // PostgreSQL up to 17 offers P-256 alone by default (ssl_ecdh_curve =
  // prime256v1): a first key share for it saves the round trip of a
  // HelloRetryRequest, and the others still follow for servers set otherwise.
  if (SSL_CTX_set1_groups_list(ctx.get(), "P-256:X25519:P-384:X448:P-521") != 1) {
    return base::fail(openssl::takeErrorText("cannot set up TLS"));
  }
  SSL_CTX_set_verify(ctx.get(), verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  if (verify) SSL_CTX_set_cert_verify_callback(ctx.get(), verifyCallback, nullptr);
  openssl::SslPtr ssl(SSL_new(ctx.get()));
  if (!ssl) return base::fail(openssl::takeErrorText("cannot set up TLS"));
  if (!host.empty() && !isIpLiteral(host) && SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
    return base::fail(openssl::takeErrorText("invalid server name"));
  }
  if (identity) {
    if (auto used = useIdentity(ssl.get(), *identity); !used) return base::fail(std::move(used.error()));
  }
  return ssl;
}

}  // namespace

base::Expected<bool> startTls(std::unique_ptr<Stream>& nc, const TlsPolicy& policy, const std::string& host,
                              const std::string& rootCert, const ClientIdentity* identity) {
  static const unsigned char sslRequest[8] = {0x00, 0x00, 0x00, 0x08, 0x04, 0xd2, 0x16, 0x2f};
  if (auto w = nc->write(sslRequest, sizeof sslRequest); !w) return base::fail(w.error());
  // Straight from the socket: no byte beyond the answer may be consumed.
  unsigned char answer = 0;
  if (auto n = nc->read(&answer, 1); !n) return base::fail(n.error());
  if (answer == 'N') {
    if (policy.plainOnRefusal) return false;
    return base::fail("server does not support SSL, but sslmode=" + policy.mode + " requires it");
  }
  if (answer != 'S') return base::fail("unexpected SSL response byte " + base::quoteByte(answer));
  auto tls = upgradeTls(std::move(nc), policy, host, rootCert, identity);
  if (!tls) return base::fail(std::move(tls.error()));
  nc = std::move(*tls);
  return true;
}

base::Expected<std::unique_ptr<Stream>> upgradeTls(std::unique_ptr<Stream> sock, const TlsPolicy& policy,
                                                   const std::string& host, const std::string& rootCert,
                                                   const ClientIdentity* identity) {
  openssl::StorePtr roots;
  if (!rootCert.empty()) {
    auto loaded = loadRootFile(rootCert);
    if (!loaded) return base::fail(std::move(loaded.error()));
    roots = std::move(*loaded);
  }
  if (!policy.supported) return base::fail("unsupported sslmode " + policy.mode);
  if (policy.verifyChain && !roots) {
    auto system = systemRoots();
    if (!system) return base::fail(std::move(system.error()));
    roots = std::move(*system);
  }

  auto ssl = clientSession(policy.verifyChain, host, identity);
  if (!ssl) return base::fail(base::Error::wrap("TLS handshake", std::move(ssl.error())));
  Verification verification{{roots.get(), policy.matchHost, host, SSL_get_security_level(ssl->get())}, {}};
  SSL_set_app_data(ssl->get(), &verification);
  auto tls = std::make_unique<TlsStream>(std::move(sock), std::move(*ssl));
  auto done = tls->handshake();
  SSL_set_app_data(tls->ssl(), nullptr);
  if (!done) {
    // A rejected certificate surfaces from OpenSSL as a generic failure; the
    // verification's own reason is the one worth reporting.
    return base::fail(base::Error::wrap(
        "TLS handshake", !verification.outcome ? std::move(verification.outcome.error()) : std::move(done.error())));
  }
  return tls;
}

}  // namespace pg
