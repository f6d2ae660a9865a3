// SPDX-License-Identifier: Apache-2.0
#include "pg/tls_verify.hpp"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "pg/host_match.hpp"
#include "pg/openssl.hpp"

namespace pg {

base::Expected<void> verifyPeer(const PeerCheck& check, X509* leaf, STACK_OF(X509) * chain) {
  if (leaf == nullptr) return base::fail("no server certificate");
  openssl::StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), check.roots, leaf, chain) != 1 ||
      X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1) {
    return base::fail(openssl::takeErrorText("cannot set up certificate verification"));
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // A fresh context judges no key or digest as weak: apply the session's
  // level, never less than 1, as the library's own verification would.
  X509_VERIFY_PARAM_set_auth_level(param, std::max(check.securityLevel, 1));
  // Every certificate of the trusted roots is an anchor, an intermediate CA too.
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  if (X509_verify_cert(ctx.get()) != 1) {
    ERR_clear_error();
    return base::fail(std::string("x509: ") + X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
  }
  if (check.matchHost) return matchHost(leaf, check.host);
  return {};
}

}  // namespace pg
