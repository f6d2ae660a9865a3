// SPDX-License-Identifier: Apache-2.0
#pragma once
// Verification of the server's certificate for sslmode verify-ca, verify-full
// and require with a CA file, run in place of the TLS library's own.
#include <openssl/x509.h>

#include <string>

#include "base/error.hpp"

namespace pg {

struct PeerCheck {
  X509_STORE* roots = nullptr;  // trusted roots (not owned)
  bool matchHost = false;       // verify-full: the certificate must name host
  std::string host;
  int securityLevel = 1;  // the TLS session's; keys and signature digests too weak for it fail
};

// leaf is the server's certificate (null when it sent none), chain every
// certificate it sent, leaf included. The chain must lead to a trusted root
// and be fit for a TLS server; with matchHost the leaf must also name host.
base::Expected<void> verifyPeer(const PeerCheck& check, X509* leaf, STACK_OF(X509) * chain);

}  // namespace pg
