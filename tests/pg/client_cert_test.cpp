// SPDX-License-Identifier: Apache-2.0
// The client certificate and key files: who may own the key and who else
// may read it, what the files must hold, and that a key is refused before
// the connection is dialled.
#include "pg/client_cert.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "peers/certs.hpp"
#include "peers/fake_peer.hpp"
#include "pg/conn.hpp"
#include "support/tempdir.hpp"

namespace {

using peers::Cert;
using peers::makeCert;

// The key as PEM, encrypted with cipher under "secret" when one is given.
std::string keyPem(const Cert& c, const EVP_CIPHER* cipher = nullptr) {
  pg::openssl::BioPtr bio(BIO_new(BIO_s_mem()));
  static char pass[] = "secret";
  PEM_write_bio_PrivateKey(bio.get(), c.key.get(), cipher, nullptr, 0, nullptr, cipher ? pass : nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string writeFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
  return path;
}

}  // namespace

TEST(KeyFile, OwnerAndMode) {
  const std::string access = "has group or world access; it must be u=rw (0600) or less, or u=rw,g=r (0640) or less if owned by root";
  const std::string owner = "must be owned by the current user or root";
  const struct {
    uid_t owner;
    mode_t mode;
    uid_t euid;
    std::string problem;  // empty: the key may be used
  } cases[] = {
      {1000, 0600, 1000, ""},     {1000, 0400, 1000, ""},       {1000, 0700, 1000, ""},
      {1000, 0640, 1000, access}, {1000, 0604, 1000, access},   {1000, 0610, 1000, access},
      {0, 0640, 1000, ""},        {0, 0600, 1000, ""},          {0, 0660, 1000, access},
      {0, 0650, 1000, access},    {0, 0644, 1000, access},      {0, 0641, 1000, access},
      {1001, 0600, 1000, owner},  {0, 0640, 0, ""},             {1000, 0600, 0, owner},
      {1000, 0100600, 1000, ""},  // the file type bits are no permission
  };
  for (const auto& c : cases) {
    auto problem = pg::keyFileProblem(c.owner, c.mode, c.euid);
    EXPECT_EQ(problem.value_or(""), c.problem) << c.owner << " " << std::oct << c.mode << " as " << std::dec << c.euid;
  }
}

TEST(ClientIdentity, FilesAndTheirFaults) {
  testsupport::TempDir tmp;
  const std::string dir = tmp.path();
  const Cert ca = makeCert({.cn = "Client CA", .ca = true});
  const Cert leaf = makeCert({.cn = "alice", .issuer = &ca, .clientAuthOnly = true});
  const Cert other = makeCert({.cn = "bob", .issuer = &ca, .clientAuthOnly = true});
  const std::string chain = writeFile(dir + "/chain.crt", leaf.pem() + ca.pem(), 0644);
  const std::string key = writeFile(dir + "/alice.key", keyPem(leaf));
  const std::string q = "\"" + dir;  // how messages quote the paths below

  auto ok = pg::loadClientIdentity(chain, key);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(X509_cmp(ok->cert.get(), leaf.x509.get()), 0);
  ASSERT_EQ(ok->chain.size(), 1u);
  EXPECT_EQ(X509_cmp(ok->chain[0].get(), ca.x509.get()), 0);

  std::filesystem::create_directory(dir + "/dir.key");
  const struct {
    const char* name;
    std::string cert, key, error;
  } cases[] = {
      {"no certificate file", dir + "/missing.crt", key,
       "read sslcert: open " + dir + "/missing.crt: no such file or directory"},
      {"no certificate in the file", writeFile(dir + "/key-only.crt", keyPem(leaf)), key,
       "sslcert " + q + "/key-only.crt\" holds no certificate in PEM form"},
      {"no key named", chain, "", "sslcert " + q + "/chain.crt\" is named without an sslkey"},
      {"no key file", chain, dir + "/missing.key", "read sslkey: open " + dir + "/missing.key: no such file or directory"},
      {"key readable by all", chain, writeFile(dir + "/open.key", keyPem(leaf), 0644),
       "sslkey " + q + "/open.key\" has group or world access; it must be u=rw (0600) or less, or u=rw,g=r (0640) "
       "or less if owned by root"},
      {"key is a directory", chain, dir + "/dir.key", "sslkey " + q + "/dir.key\" is not a regular file"},
      {"key encrypted", chain, writeFile(dir + "/locked.key", keyPem(leaf, EVP_aes_256_cbc())),
       "sslkey " + q + "/locked.key\" is encrypted; only a key without a passphrase can be used"},
      {"no key in the file", chain, writeFile(dir + "/cert.key", leaf.pem()),
       "sslkey " + q + "/cert.key\" holds no private key in PEM form"},
      {"key of another certificate", chain, writeFile(dir + "/bob.key", keyPem(other)),
       "sslkey " + q + "/bob.key\" is not the key of sslcert " + q + "/chain.crt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = pg::loadClientIdentity(c.cert, c.key);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().text(), c.error);
  }
}

// The files are read before the dial when TLS will be asked for, and not at
// all when it will not: a peer that would accept any startup sees nothing
// of a connection whose key is refused.
TEST(ClientIdentity, ReadBeforeDiallingOnlyForTls) {
  testsupport::TempDir tmp;
  const Cert leaf = makeCert({.cn = "alice", .clientAuthOnly = true});
  const std::string cert = writeFile(tmp.path() + "/alice.crt", leaf.pem());
  const std::string key = writeFile(tmp.path() + "/alice.key", keyPem(leaf), 0644);
  for (const char* mode : {"require", "disable"}) {
    SCOPED_TRACE(mode);
    const bool tls = std::string_view(mode) != "disable";
    bool reached = false;
    std::string error;
    {
      peers::FakePeer peer([&](peers::PeerConn& p) {
        reached = true;
        p.acceptStartup();
        p.readSome();
      });
      pg::ConnConfig cfg = peer.config();
      cfg.sslMode = pg::SslMode::parse(mode);
      cfg.sslCert = cert;
      cfg.sslKey = key;
      auto conn = pg::Conn::connect(cfg);
      if (!conn) error = conn.error().text();
    }  // the peer's script has ended here
    EXPECT_EQ(reached, !tls);
    if (tls) {
      EXPECT_TRUE(error.starts_with("sslkey ") && error.find("group or world access") != std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
  }
}
