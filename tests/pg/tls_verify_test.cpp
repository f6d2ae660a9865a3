// SPDX-License-Identifier: Apache-2.0
#include "pg/tls_verify.hpp"

#include <gtest/gtest.h>

#include "peers/certs.hpp"

namespace {

using peers::Cert;
using peers::CertSpec;
using peers::makeCert;

struct Case {
  const char* name;
  CertSpec leaf;  // issued by the test CA unless it names another issuer
  bool viaIntermediate;  // the server also sends the intermediate CA
  bool matchHost;
  const char* host;
  const char* error;  // nullptr: accepted
  const Cert* root = nullptr;  // the one trusted certificate; null: the test CA
};

// The security level of a TLS session under the platform's default settings.
constexpr int kSessionLevel = 2;

pg::openssl::StorePtr trusting(const Cert& root) {
  pg::openssl::StorePtr roots(X509_STORE_new());
  X509_STORE_add_cert(roots.get(), root.x509.get());
  return roots;
}

// Runs the check on what a server sends: leaf, then intermediate if any.
base::Expected<void> verifySent(const pg::PeerCheck& check, const Cert& leaf, const Cert* intermediate) {
  STACK_OF(X509)* chain = sk_X509_new_null();
  sk_X509_push(chain, leaf.x509.get());
  if (intermediate) sk_X509_push(chain, intermediate->x509.get());
  base::Expected<void> got = pg::verifyPeer(check, leaf.x509.get(), chain);
  sk_X509_free(chain);
  return got;
}

void expectVerdict(const base::Expected<void>& got, const char* error) {
  if (error == nullptr) {
    EXPECT_TRUE(got) << got.error().text();
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), error);
  }
}

TEST(VerifyPeer, ChainsAndNames) {
  const Cert ca = makeCert({.cn = "Test CA", .ca = true});
  const Cert intermediate = makeCert({.cn = "Test Intermediate", .ca = true, .issuer = &ca});
  const Cert unrelated = makeCert({.cn = "Unrelated CA", .ca = true});

  const Case cases[] = {
      {"verify-ca ignores the names", {.cn = "other", .dns = {"other.example"}, .issuer = &ca}, false, false,
       "localhost", nullptr},
      {"chain through a sent intermediate", {.cn = "x", .dns = {"localhost"}, .issuer = &intermediate}, true, true,
       "localhost", nullptr},
      {"intermediate not sent", {.cn = "x", .dns = {"localhost"}, .issuer = &intermediate}, false, false,
       "localhost", "x509: unable to get local issuer certificate"},
      {"intermediate trusted alone, leaf sent alone", {.cn = "x", .issuer = &intermediate}, false, false, "localhost",
       nullptr, &intermediate},
      {"intermediate trusted alone and also sent", {.cn = "x", .issuer = &intermediate}, true, false, "localhost",
       nullptr, &intermediate},
      {"unrelated CA trusted", {.cn = "x", .issuer = &intermediate}, true, false, "localhost",
       "x509: unable to get local issuer certificate", &unrelated},
      {"self-signed", {.cn = "localhost", .dns = {"localhost"}}, false, false, "localhost",
       "x509: self-signed certificate"},
      {"expired", {.cn = "x", .dns = {"localhost"}, .issuer = &ca, .expired = true}, false, false, "localhost",
       "x509: certificate has expired"},
      {"for clients only", {.cn = "x", .dns = {"localhost"}, .issuer = &ca, .clientAuthOnly = true}, false, false,
       "localhost", "x509: unsuitable certificate purpose"},
      {"DNS name: letter case and a trailing dot", {.cn = "x", .dns = {"LocalHost"}, .issuer = &ca}, false, true,
       "localhost.", nullptr},
      {"wildcard as the whole left-most label", {.cn = "x", .dns = {"*.example.org"}, .issuer = &ca}, false, true,
       "db.example.org", nullptr},
      {"wildcard inside a label", {.cn = "x", .dns = {"db*.example.org"}, .issuer = &ca}, false, true,
       "db1.example.org", "x509: certificate is valid for db*.example.org, not db1.example.org"},
      {"a host that begins with a dot is no domain", {.cn = "x", .dns = {"db.example.org"}, .issuer = &ca}, false, true,
       ".example.org", "x509: certificate is valid for db.example.org, not .example.org"},
      {"a host that ends in two dots is no name", {.cn = "x", .dns = {"db.example.org."}, .issuer = &ca}, false, true,
       "db.example.org..", "x509: certificate is valid for db.example.org., not db.example.org.."},
      {"wildcard spans one label only", {.cn = "x", .dns = {"*.example.org"}, .issuer = &ca}, false, true,
       "a.b.example.org", "x509: certificate is valid for *.example.org, not a.b.example.org"},
      {"DNS names win over the common name", {.cn = "localhost", .dns = {"a", "b"}, .issuer = &ca}, false, true,
       "localhost", "x509: certificate is valid for a, b, not localhost"},
      {"IPv4 address", {.cn = "x", .ips = {"10.0.0.1", "127.0.0.1"}, .issuer = &ca}, false, true, "127.0.0.1",
       nullptr},
      {"IPv6 address", {.cn = "x", .ips = {"::1"}, .issuer = &ca}, false, true, "0:0::1", nullptr},
      {"address not among the IP names", {.cn = "x", .ips = {"10.0.0.1"}, .issuer = &ca}, false, true, "127.0.0.1",
       "x509: certificate is valid for 10.0.0.1, not 127.0.0.1"},
      {"address against DNS names only", {.cn = "127.0.0.1", .dns = {"127.0.0.1"}, .issuer = &ca}, false, true,
       "127.0.0.1", "x509: certificate holds no IP address names, so it is not valid for 127.0.0.1"},
      {"host name against IP names only", {.cn = "localhost", .ips = {"127.0.0.1"}, .issuer = &ca}, false, true,
       "localhost", "x509: certificate holds no DNS names, so it is not valid for localhost"},
      {"common name in another letter case", {.cn = "DB.Example.ORG", .issuer = &ca}, false, true,
       "db.example.org", nullptr},
      // A long s (U+017F) folds to s beyond ASCII: it must not pass for one.
      {"common name folds in ASCII only", {.cn = "localho\u017ft", .issuer = &ca}, false, true, "localhost",
       "server certificate for \"localho\u017ft\" does not match host name \"localhost\""},
      {"common name beyond ASCII in another letter case", {.cn = "\u00c4rzte.example", .issuer = &ca}, false, true,
       "\u00e4rzte.example",
       "server certificate for \"\u00c4rzte.example\" does not match host name \"\u00e4rzte.example\""},
      {"common name differs", {.cn = "db1", .issuer = &ca}, false, true, "db\"2",
       "server certificate for \"db1\" does not match host name \"db\\\"2\""},
      {"common name is no wildcard", {.cn = "*.example.org", .issuer = &ca}, false, true, "a.example.org",
       "server certificate for \"*.example.org\" does not match host name \"a.example.org\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pg::openssl::StorePtr roots = trusting(c.root ? *c.root : ca);
    expectVerdict(verifySent({roots.get(), c.matchHost, c.host, kSessionLevel}, makeCert(c.leaf),
                             c.viaIntermediate ? &intermediate : nullptr),
                  c.error);
  }
}

// Keys and signatures are judged at the TLS session's security level, and at
// level 1 at least.
TEST(VerifyPeer, KeysAndDigests) {
  // RSA, as only RSA signs with MD5.
  const Cert ca = makeCert({.cn = "Test RSA CA", .ca = true, .rsaBits = 2048});
  pg::openssl::StorePtr roots = trusting(ca);

  struct LevelCase {
    const char* name;
    CertSpec leaf;
    int level;
    const char* error;  // nullptr: accepted
  } const cases[] = {
      {"EC P-256 key, SHA-256", {.cn = "x", .issuer = &ca}, kSessionLevel, nullptr},
      {"RSA-2048 key, SHA-256", {.cn = "x", .issuer = &ca, .rsaBits = 2048}, kSessionLevel, nullptr},
      {"RSA-1024 key", {.cn = "x", .issuer = &ca, .rsaBits = 1024}, kSessionLevel,
       "x509: EE certificate key too weak"},
      {"RSA-1024 key at level 1", {.cn = "x", .issuer = &ca, .rsaBits = 1024}, 1, nullptr},
      {"SHA-1", {.cn = "x", .issuer = &ca, .digest = EVP_sha1()}, kSessionLevel,
       "x509: CA signature digest algorithm too weak"},
      {"MD5", {.cn = "x", .issuer = &ca, .digest = EVP_md5()}, kSessionLevel,
       "x509: CA signature digest algorithm too weak"},
      {"MD5 at level 0", {.cn = "x", .issuer = &ca, .digest = EVP_md5()}, 0,
       "x509: CA signature digest algorithm too weak"},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectVerdict(verifySent({roots.get(), false, "", c.level}, makeCert(c.leaf), nullptr), c.error);
  }
}

TEST(VerifyPeer, NoCertificate) {
  pg::openssl::StorePtr roots(X509_STORE_new());
  base::Expected<void> got = pg::verifyPeer({roots.get(), true, "localhost"}, nullptr, nullptr);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "no server certificate");
}

}  // namespace
