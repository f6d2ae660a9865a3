// SPDX-License-Identifier: Apache-2.0
#include "peers/certs.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace peers {
namespace {

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::string altNames(const CertSpec& spec) {
  std::string out;
  for (const auto& d : spec.dns) out += (out.empty() ? "DNS:" : ",DNS:") + d;
  for (const auto& i : spec.ips) out += (out.empty() ? "IP:" : ",IP:") + i;
  return out;
}

}  // namespace

Cert makeCert(const CertSpec& spec) {
  static std::atomic<long> serial{1};
  Cert c;
  c.key.reset(spec.rsaBits > 0 ? EVP_RSA_gen(static_cast<unsigned>(spec.rsaBits)) : EVP_EC_gen("P-256"),
              EVP_PKEY_free);
  c.x509.reset(X509_new(), X509_free);
  X509* x = c.x509.get();
  X509_set_version(x, X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), spec.expired ? -7200 : -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), spec.expired ? -3600 : 86400);
  X509_set_pubkey(x, c.key.get());
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(spec.cn.c_str()), -1, -1, 0);
  X509* issuer = spec.issuer ? spec.issuer->x509.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuer));
  addExtension(x, issuer, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  addExtension(x, issuer, NID_key_usage,
               spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  if (!spec.ca) addExtension(x, issuer, NID_ext_key_usage, spec.clientAuthOnly ? "clientAuth" : "serverAuth");
  if (std::string san = altNames(spec); !san.empty()) addExtension(x, issuer, NID_subject_alt_name, san);
  EVP_PKEY* signer = spec.issuer ? spec.issuer->key.get() : c.key.get();
  // Signing ignores the security level, so weak digests still make certificates.
  EXPECT_GT(X509_sign(x, signer, spec.digest ? spec.digest : EVP_sha256()), 0) << spec.cn;
  return c;
}

std::string Cert::pem() const {
  pg::openssl::BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), x509.get());
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string Cert::writePem(const std::string& dir, const std::string& name) const {
  std::string path = dir + "/" + name;
  std::ofstream(path) << pem();
  return path;
}

}  // namespace peers
