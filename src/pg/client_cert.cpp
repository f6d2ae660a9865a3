// SPDX-License-Identifier: Apache-2.0
#include "pg/client_cert.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.hpp"
#include "base/quote.hpp"

namespace pg {
namespace {

// Stands in for OpenSSL's prompt, which would read a passphrase from the
// terminal: no passphrase is ever given, and the caller learns one was asked for.
int noPassphrase(char*, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return 0;
}

base::Expected<openssl::PkeyPtr> readKey(const std::string& path) {
  // Opened once, and its mode read from what was opened: no other file can
  // take its place between the check and the read. Non-blocking, so that a
  // FIFO does not wait for a writer.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return base::fail(base::Error::wrap("read sslkey", base::pathError("open", path, errno)));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::fail(base::Error::wrap("read sslkey", base::pathError("stat", path, errno)));
  if (!S_ISREG(st.st_mode)) return base::fail("sslkey " + base::quote(path) + " is not a regular file");
  if (auto problem = keyFileProblem(st.st_uid, st.st_mode, ::geteuid())) {
    return base::fail("sslkey " + base::quote(path) + " " + *problem);
  }
  openssl::BioPtr bio(BIO_new_fd(fd.get(), BIO_NOCLOSE));
  bool asked = false;
  openssl::PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, &asked) : nullptr);
  if (key) return key;
  ERR_clear_error();
  if (asked) return base::fail("sslkey " + base::quote(path) + " is encrypted; only a key without a passphrase can be used");
  return base::fail("sslkey " + base::quote(path) + " holds no private key in PEM form");
}

}  // namespace

std::optional<std::string> keyFileProblem(uid_t owner, mode_t mode, uid_t euid) {
  if (owner != euid && owner != 0) return "must be owned by the current user or root";
  // Root's keys may be shared with a group that reads them.
  const mode_t forbidden = owner == 0 ? (S_IWGRP | S_IXGRP | S_IRWXO) : (S_IRWXG | S_IRWXO);
  if ((mode & forbidden) == 0) return std::nullopt;
  return "has group or world access; it must be u=rw (0600) or less, or u=rw,g=r (0640) or less if owned by root";
}

base::Expected<ClientIdentity> loadClientIdentity(const std::string& certPath, const std::string& keyPath) {
  if (keyPath.empty()) return base::fail("sslcert " + base::quote(certPath) + " is named without an sslkey");
  auto pem = base::readFile(certPath);
  if (!pem) return base::fail(base::Error::wrap("read sslcert", std::move(pem.error())));
  ClientIdentity id;
  openssl::BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  while (bio) {
    openssl::X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    if (!id.cert) id.cert = std::move(cert);
    else id.chain.push_back(std::move(cert));
  }
  ERR_clear_error();  // the end of the input is reported as an error
  if (!id.cert) return base::fail("sslcert " + base::quote(certPath) + " holds no certificate in PEM form");

  auto key = readKey(keyPath);
  if (!key) return base::fail(std::move(key.error()));
  id.key = std::move(*key);
  if (X509_check_private_key(id.cert.get(), id.key.get()) != 1) {
    ERR_clear_error();
    return base::fail("sslkey " + base::quote(keyPath) + " is not the key of sslcert " + base::quote(certPath));
  }
  return id;
}

}  // namespace pg
