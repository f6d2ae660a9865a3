// SPDX-License-Identifier: Apache-2.0
// TLS against the test server (its CA in PGTEST_CA_FILE) and against fake
// TLS servers with certificates made for each case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <openssl/pem.h>

#include "peers/certs.hpp"
#include "peers/tls_peer.hpp"
#include "pg/conn.hpp"
#include "support/env_guard.hpp"
#include "support/tempdir.hpp"
#include "support/testenv.hpp"

namespace {

using namespace std::chrono_literals;
using peers::Cert;
using peers::makeCert;
namespace openssl = pg::openssl;

// How a connection attempt ended; a successful connection is closed again.
struct Outcome {
  bool ok = false;
  bool tls = false;
  std::string error;
  std::string cause;  // the text of the wrapped cause, if any
};

pg::ConnConfig peerConfig(const peers::TlsPeer& peer, const char* host, const char* mode) {
  pg::ConnConfig cfg = peer.config();
  cfg.host = host;
  cfg.sslMode = pg::SslMode::parse(mode);
  return cfg;
}

Outcome connect(const pg::ConnConfig& cfg) {
  auto conn = pg::Conn::connect(cfg);
  if (!conn) {
    const base::Error* cause = conn.error().cause();
    return {false, false, conn.error().text(), cause ? cause->text() : ""};
  }
  Outcome o{true, conn->usesTls(), "", ""};
  conn->close();
  return o;
}

TEST(TlsServer, ModesAndRoots) {
  testsupport::TempDir tmp;
  const std::string ca = testenv::fact("PGTEST_CA_FILE");
  const std::string otherCA = makeCert({.cn = "Other CA", .ca = true}).writePem(tmp.path(), "other.pem");
  const std::string keyOnly = tmp.path() + "/key.pem";
  std::ofstream(keyOnly) << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  // The platform's trust store stands in for the system's, which knows nothing of the test CA.
  testsupport::EnvGuard certDir{"SSL_CERT_DIR"};
  setenv("SSL_CERT_DIR", tmp.path().c_str(), 1);

  struct Case {
    const char* name;
    const char* host;  // nullptr: the server's address
    const char* mode;
    std::string rootCert;
    std::string systemStore;  // SSL_CERT_FILE
    std::string error;        // empty: TLS is on
  } cases[] = {
      {"prefer", nullptr, "prefer", "", otherCA, ""},
      {"require", nullptr, "require", "", otherCA, ""},
      {"verify-ca", nullptr, "verify-ca", ca, otherCA, ""},
      {"verify-full by host name", "localhost", "verify-full", ca, otherCA, ""},
      {"verify-full by address", "127.0.0.1", "verify-full", ca, otherCA, ""},
      {"verify-full trusting the platform's store", "localhost", "verify-full", "", ca, ""},
      {"verify-ca without the CA in the platform's store", nullptr, "verify-ca", "", otherCA,
       "TLS handshake: x509: unable to get local issuer certificate"},
      {"verify-ca with a CA file that did not sign", nullptr, "verify-ca", otherCA, ca,
       "TLS handshake: x509: unable to get local issuer certificate"},
      {"require with the CA file", nullptr, "require", ca, otherCA, ""},
      {"require with a CA file that did not sign", nullptr, "require", otherCA, ca,
       "TLS handshake: x509: unable to get local issuer certificate"},
      {"verify-full for a name outside the certificate", "127.1", "verify-full", ca, otherCA,
       "TLS handshake: x509: certificate is valid for localhost, not 127.1"},
      {"sslrootcert without certificates", nullptr, "prefer", keyOnly, otherCA, "sslrootcert: no certificates found"},
      {"sslrootcert unreadable", nullptr, "require", tmp.path() + "/missing.pem", otherCA,
       "read sslrootcert: open " + tmp.path() + "/missing.pem: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::EnvGuard certFile{"SSL_CERT_FILE"};
    setenv("SSL_CERT_FILE", c.systemStore.c_str(), 1);
    pg::ConnConfig cfg = testenv::primaryTcp();
    if (c.host) cfg.host = c.host;
    cfg.sslMode = pg::SslMode::parse(c.mode);
    cfg.sslRootCert = c.rootCert;
    Outcome o = connect(cfg);
    if (c.error.empty()) {
      EXPECT_TRUE(o.ok) << o.error;
      EXPECT_TRUE(o.tls);
    } else {
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.error, c.error);
      // The prefixes wrap their cause, which stays inspectable.
      for (std::string prefix : {"TLS handshake: ", "read sslrootcert: "}) {
        if (c.error.starts_with(prefix)) {
          EXPECT_EQ(o.cause, c.error.substr(prefix.size()));
        }
      }
    }
  }
}

// Every password exchange runs over the TLS stream as over the socket.
TEST(TlsServer, PasswordsOverTLS) {
  for (const char* user : {"PGTEST_PW_CLEAR_USER", "PGTEST_PW_MD5_USER", "PGTEST_PW_SCRAM_USER"}) {
    SCOPED_TRACE(user);
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.user = testenv::fact(user);
    cfg.password = testenv::fact("PGTEST_PW_PASSWORD");
    cfg.sslMode = pg::SslMode::parse("require");
    Outcome o = connect(cfg);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(o.tls);
  }
}

// Over TLS as over the socket, the answers are read while the batch still
// goes out: a batch and answers far larger than the socket buffers.
TEST(TlsServer, BatchLargerThanTheSocketBuffers) {
  pg::ConnConfig cfg = testenv::primaryTcp();
  cfg.sslMode = pg::SslMode::parse("require");
  auto conn = pg::Conn::connect(cfg);
  ASSERT_TRUE(conn) << conn.error().text();
  ASSERT_TRUE(conn->usesTls());
  const std::vector<std::string> sqls(16, "select repeat('x', 1 << 20) as v /*" + std::string(256 << 10, ' ') + "*/");
  size_t whole = 0;
  conn->queryBatch(sqls, [] { return SIZE_MAX; }, [&](base::Expected<pg::Result> r) {
    ASSERT_TRUE(r) << r.error().text();
    if (r->rows.size() == 1 && r->rows[0].str("v") == std::string(1 << 20, 'x')) ++whole;
  });
  EXPECT_EQ(whole, sqls.size());
  conn->close();
}

// The role of "cert" lines in pg_hba.conf gets in with the certificate the
// test CA signed for its name; without one the server refuses it, and a key
// that others may read is refused before the server hears of it.
TEST(TlsServer, ClientCertificate) {
  testsupport::TempDir tmp;
  const std::string ca = testenv::fact("PGTEST_CA_FILE");
  const std::string cert = testenv::fact("PGTEST_CLIENT_CERT");
  const std::string key = testenv::fact("PGTEST_CLIENT_KEY");
  const std::string role = testenv::fact("PGTEST_CERT_USER");
  const std::string openKey = tmp.path() + "/open.key";
  std::filesystem::copy_file(key, openKey);
  std::filesystem::permissions(openKey, std::filesystem::perms(0644));
  // The role's name, but signed by no CA the server trusts.
  const Cert stranger = makeCert({.cn = role, .clientAuthOnly = true});
  const std::string strangerCert = stranger.writePem(tmp.path(), "stranger.crt");
  const std::string strangerKey = tmp.path() + "/stranger.key";
  {
    openssl::BioPtr bio(BIO_new_file(strangerKey.c_str(), "w"));
    ASSERT_TRUE(bio && PEM_write_bio_PrivateKey(bio.get(), stranger.key.get(), nullptr, nullptr, 0, nullptr, nullptr));
  }
  std::filesystem::permissions(strangerKey, std::filesystem::perms(0600));

  struct Case {
    const char* name;
    const char* mode;
    std::string rootCert, cert, key;
    std::string error;  // empty: in as the role; else the server's message, or ours
  } cases[] = {
      {"require with the certificate", "require", "", cert, key, ""},
      {"verify-full with the certificate", "verify-full", ca, cert, key, ""},
      {"no certificate", "require", "", "", "", "FATAL: connection requires a valid client certificate (SQLSTATE 28000)"},
      {"certificate of another CA", "require", "", strangerCert, strangerKey, "tls: tlsv1 alert unknown ca"},
      {"no TLS", "disable", "", cert, key,
       "FATAL: pg_hba.conf rejects connection for host \"127.0.0.1\", user \"" + role +
           "\", database \"postgres\", no encryption (SQLSTATE 28000)"},
      {"key readable by all", "require", "", cert, openKey,
       "sslkey \"" + openKey + "\" has group or world access; it must be u=rw (0600) or less, or u=rw,g=r (0640) "
       "or less if owned by root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pg::ConnConfig cfg = testenv::primaryTcp();
    cfg.host = "localhost";
    cfg.user = role;
    cfg.sslMode = pg::SslMode::parse(c.mode);
    cfg.sslRootCert = c.rootCert;
    cfg.sslCert = c.cert;
    cfg.sslKey = c.key;
    auto conn = pg::Conn::connect(cfg);
    if (!c.error.empty()) {
      ASSERT_FALSE(conn);
      EXPECT_EQ(conn.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(conn) << conn.error().text();
    auto r = conn->query("select current_user as u, client_dn as dn from pg_stat_ssl where pid = pg_backend_pid()");
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_EQ(r->rows[0].str("u"), role);
    EXPECT_EQ(r->rows[0].str("dn"), "/CN=" + role);
    conn->close();
  }
}

TEST(TlsServer, UnixSocketNeverNegotiates) {
  pg::ConnConfig cfg = testenv::primarySocket();
  cfg.sslMode = pg::SslMode::parse("verify-full");
  Outcome o = connect(cfg);
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(o.tls);
}

TEST(TlsPeer, ChosenCertificates) {
  testsupport::TempDir tmp;
  const Cert ca = makeCert({.cn = "Peer CA", .ca = true});
  const Cert intermediate = makeCert({.cn = "Peer Intermediate", .ca = true, .issuer = &ca});
  const std::string caFile = ca.writePem(tmp.path(), "ca.pem");
  const std::string missing = tmp.path() + "/missing.pem";

  struct Case {
    const char* name;
    peers::TlsPeer::Options peer;
    const char* host;
    const char* mode;
    std::string rootCert;
    std::string error;  // prefix of the error; empty: the connection is ready over TLS
  } cases[] = {
      {"self-signed with require", {.cert = makeCert({.cn = "db", .dns = {"db"}})}, "127.0.0.1", "require", "", ""},
      {"self-signed with verify-ca", {.cert = makeCert({.cn = "db", .dns = {"db"}})}, "127.0.0.1", "verify-ca", caFile,
       "TLS handshake: x509: self-signed certificate"},
      {"self-signed with require and a CA file", {.cert = makeCert({.cn = "db", .dns = {"db"}})}, "127.0.0.1",
       "require", caFile, "TLS handshake: x509: self-signed certificate"},
      {"self-signed with prefer and a CA file", {.cert = makeCert({.cn = "db", .dns = {"db"}})}, "127.0.0.1", "prefer",
       caFile, ""},
      {"require with a CA file checks no names",
       {.cert = makeCert({.cn = "other", .dns = {"other.example"}, .issuer = &ca})}, "127.0.0.1", "require", caFile,
       ""},
      {"leaf signed with SHA-1", {.cert = makeCert({.cn = "db", .issuer = &ca, .digest = EVP_sha1()})}, "127.0.0.1",
       "verify-ca", caFile, "TLS handshake: x509: CA signature digest algorithm too weak"},
      // Refused at the session's level 2 but not at level 1.
      {"leaf with an RSA-1024 key", {.cert = makeCert({.cn = "db", .issuer = &ca, .rsaBits = 1024})}, "127.0.0.1",
       "verify-ca", caFile, "TLS handshake: x509: EE certificate key too weak"},
      {"chain through an intermediate the server sends",
       {.cert = makeCert({.cn = "db", .ips = {"127.0.0.1"}, .issuer = &intermediate}), .chain = {intermediate}},
       "127.0.0.1", "verify-full", caFile, ""},
      {"common name in another letter case", {.cert = makeCert({.cn = "LocalHost", .issuer = &ca})}, "localhost",
       "verify-full", caFile, ""},
      {"DNS names without the host, common name with it",
       {.cert = makeCert({.cn = "localhost", .dns = {"db.example.org"}, .issuer = &ca})}, "localhost", "verify-full",
       caFile, "TLS handshake: x509: certificate is valid for db.example.org, not localhost"},
      {"unknown sslmode", {.cert = makeCert({.cn = "db"})}, "127.0.0.1", "x", caFile, "unsupported sslmode x"},
      {"unknown sslmode reads sslrootcert first", {.cert = makeCert({.cn = "db"})}, "127.0.0.1", "x", missing,
       "read sslrootcert: open " + missing + ": no such file or directory"},
      {"server offering only TLS 1.1", {.cert = makeCert({.cn = "db"}), .tls11Only = true}, "127.0.0.1", "require",
       "", "TLS handshake: tls: "},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::TlsPeer peer(std::move(c.peer));
    pg::ConnConfig cfg = peerConfig(peer, c.host, c.mode);
    cfg.sslRootCert = c.rootCert;
    Outcome o = connect(cfg);
    if (c.error.empty()) {
      EXPECT_TRUE(o.ok) << o.error;
      EXPECT_TRUE(o.tls);
    } else {
      EXPECT_FALSE(o.ok);
      EXPECT_TRUE(o.error.starts_with(c.error)) << o.error;
    }
  }
}

TEST(TlsPeer, StalledHandshakeEndsAtTheDeadline) {
  peers::TlsPeer peer({.cert = makeCert({.cn = "db"}), .stall = true});
  pg::ConnConfig cfg = peerConfig(peer, "127.0.0.1", "require");
  cfg.connectTimeout = 200ms;
  auto conn = pg::Conn::connect(cfg);
  ASSERT_FALSE(conn);
  EXPECT_TRUE(conn.error().isTimeout());
  EXPECT_TRUE(conn.error().text().starts_with("TLS handshake: read tcp ")) << conn.error().text();
  EXPECT_TRUE(conn.error().text().ends_with(": i/o timeout")) << conn.error().text();
}

}  // namespace
