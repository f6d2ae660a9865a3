#include "pg/tls_roots.hpp"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file.hpp"

namespace pg {
namespace {

base::Expected<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(base::pathError("open", path, errno));
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return base::fail(base::pathError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// Adds each parsable CERTIFICATE block to the store; returns how many.
int addCertificates(X509_STORE* store, const std::string& pem) {
  ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  int added = 0;
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long len = 0;
  while (bio && PEM_read_bio(bio.get(), &name, &header, &der, &len) == 1) {
    if (std::strcmp(name, PEM_STRING_X509) == 0) {
      const unsigned char* p = der;
      ossl::X509Ptr cert(d2i_X509(nullptr, &p, len));
      if (cert && X509_STORE_add_cert(store, cert.get()) == 1) ++added;
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(der);
  }
  ERR_clear_error();  // the end of the input is reported as an error
  return added;
}

}  // namespace

base::Expected<ossl::StorePtr> loadRootFile(const std::string& path) {
  auto pem = readFile(path);
  if (!pem) return base::fail(base::Error::wrap("read sslrootcert", std::move(pem.error())));
  ossl::StorePtr store(X509_STORE_new());
  if (!store) return base::fail(ossl::takeErrorText("cannot create a certificate store"));
  if (addCertificates(store.get(), *pem) == 0) return base::fail("sslrootcert: no certificates found");
  return store;
}

base::Expected<ossl::StorePtr> systemRoots() {
  ossl::StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
    return base::fail(ossl::takeErrorText("cannot load the system's trusted certificates"));
  }
  return store;
}

}  // namespace pg
