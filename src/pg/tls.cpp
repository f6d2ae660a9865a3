#include "pg/tls.hpp"

#include <openssl/err.h>

#include "pg/ossl.hpp"
#include "pg/tls_roots.hpp"
#include "pg/tls_stream.hpp"
#include "pg/tls_verify.hpp"

namespace pg {
namespace {

// What the peer verification of one handshake needs, and what it found.
struct Verification {
  PeerCheck check;
  base::Status failure;
};

// Called by OpenSSL with the chain the server sent; the session carries the
// Verification as its application data.
int verifyCallback(X509_STORE_CTX* ctx, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* v = ssl ? static_cast<Verification*>(SSL_get_app_data(ssl)) : nullptr;
  if (v == nullptr) return 0;
  v->failure = verifyPeer(v->check, X509_STORE_CTX_get0_cert(ctx), X509_STORE_CTX_get0_untrusted(ctx));
  if (!v->failure) return 1;
  X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

// TLS 1.2 at least. The library never verifies on its own: the verify modes
// replace its verification with verifyCallback, whose verdict ends the
// handshake (OpenSSL heeds the verdict only with SSL_VERIFY_PEER).
base::Expected<ossl::SslPtr> clientSession(bool verify, const std::string& host) {
  ossl::CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) {
    return base::fail(ossl::takeErrorText("cannot set up TLS"));
  }
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_verify(ctx.get(), verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
  if (verify) SSL_CTX_set_cert_verify_callback(ctx.get(), verifyCallback, nullptr);
  ossl::SslPtr ssl(SSL_new(ctx.get()));
  if (!ssl) return base::fail(ossl::takeErrorText("cannot set up TLS"));
  if (!host.empty() && !isIPLiteral(host) && SSL_set_tlsext_host_name(ssl.get(), host.c_str()) != 1) {
    return base::fail(ossl::takeErrorText("invalid server name"));
  }
  return ssl;
}

}  // namespace

base::Expected<std::unique_ptr<Stream>> upgradeTLS(std::unique_ptr<Stream> sock, const ConnConfig& cfg,
                                                   std::string_view mode) {
  ossl::StorePtr roots;
  if (!cfg.SSLRootCert.empty()) {
    auto loaded = loadRootFile(cfg.SSLRootCert);
    if (!loaded) return base::fail(std::move(loaded.error()));
    roots = std::move(*loaded);
  }
  // An operator who names a CA file with require means it to be checked: the
  // chain then verifies as for verify-ca.
  bool verify = mode == "verify-ca" || mode == "verify-full" || (mode == "require" && roots);
  if (!verify && mode != "prefer" && mode != "require") return base::fail("unsupported sslmode " + std::string(mode));
  if (verify && !roots) {
    auto system = systemRoots();
    if (!system) return base::fail(std::move(system.error()));
    roots = std::move(*system);
  }

  auto ssl = clientSession(verify, cfg.Host);
  if (!ssl) return base::fail(base::Error::wrap("TLS handshake", std::move(ssl.error())));
  Verification verification{{roots.get(), mode == "verify-full", cfg.Host, SSL_get_security_level(ssl->get())},
                            std::nullopt};
  SSL_set_app_data(ssl->get(), &verification);
  auto tls = std::make_unique<TlsStream>(std::move(sock), std::move(*ssl));
  base::Status failed = tls->handshake();
  SSL_set_app_data(tls->ssl(), nullptr);
  if (failed) {
    // A rejected certificate surfaces from OpenSSL as a generic failure; the
    // verification's own reason is the one worth reporting.
    return base::fail(base::Error::wrap("TLS handshake", verification.failure ? std::move(*verification.failure)
                                                                              : std::move(*failed)));
  }
  return tls;
}

}  // namespace pg
