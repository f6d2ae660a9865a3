// SPDX-License-Identifier: Apache-2.0
#pragma once
// Certificates made on the spot for TLS tests: a CA, leaves it signs, or
// self-signed ones, with the names a case needs.
#include <string>
#include <vector>

#include "pg/openssl.hpp"

namespace peers {

struct Cert;

struct CertSpec {
  std::string cn{};
  std::vector<std::string> dns{};  // subject alternative names
  std::vector<std::string> ips{};
  bool ca = false;
  const Cert* issuer = nullptr;  // self-signed when null
  bool expired = false;
  bool clientAuthOnly = false;   // extended key usage for clients only
  int rsaBits = 0;               // an RSA key of this many bits; 0: EC P-256
  const EVP_MD* digest = nullptr;  // the issuer's signature digest; null: SHA-256
};

struct Cert {
  std::shared_ptr<X509> x509;
  std::shared_ptr<EVP_PKEY> key;

  std::string pem() const;
  // Writes the certificate as PEM into a new file under dir; returns its path.
  std::string writePem(const std::string& dir, const std::string& name) const;
};

Cert makeCert(const CertSpec& spec);

}  // namespace peers
