// SPDX-License-Identifier: Apache-2.0
#include "pg/tls_roots.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

#include "base/file.hpp"

namespace pg {
namespace {

// Adds each parsable CERTIFICATE block to the store; returns how many.
int addCertificates(X509_STORE* store, const std::string& pem) {
  openssl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  int added = 0;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long len = 0;
    if (!bio || PEM_read_bio(bio.get(), &name, &header, &der, &len) != 1) break;
    openssl::BufferPtr<char> ownedName(name), ownedHeader(header);
    openssl::BufferPtr<unsigned char> ownedDer(der);
    if (std::strcmp(name, PEM_STRING_X509) == 0) {
      const unsigned char* p = der;
      openssl::X509Ptr cert(d2i_X509(nullptr, &p, len));
      if (cert && X509_STORE_add_cert(store, cert.get()) == 1) ++added;
    }
  }
  ERR_clear_error();  // the end of the input is reported as an error
  return added;
}

}  // namespace

base::Expected<openssl::StorePtr> loadRootFile(const std::string& path) {
  auto pem = base::readFile(path);
  if (!pem) return base::fail(base::Error::wrap("read sslrootcert", std::move(pem.error())));
  openssl::StorePtr store(X509_STORE_new());
  if (!store) return base::fail(openssl::takeErrorText("cannot create a certificate store"));
  if (addCertificates(store.get(), *pem) == 0) return base::fail("sslrootcert: no certificates found");
  return store;
}

base::Expected<openssl::StorePtr> systemRoots() {
  openssl::StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
    return base::fail(openssl::takeErrorText("cannot load the system's trusted certificates"));
  }
  return store;
}

}  // namespace pg
