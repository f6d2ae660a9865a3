// SPDX-License-Identifier: Apache-2.0
#pragma once
// The certificates a connection trusts: those of an sslrootcert file, or the
// platform's trust store.
#include <string>

#include "base/error.hpp"
#include "pg/openssl.hpp"

namespace pg {

// Every PEM CERTIFICATE block of the file that parses; other blocks are
// skipped. Fails when the file cannot be read or yields no certificate.
base::Expected<openssl::StorePtr> loadRootFile(const std::string& path);

// The platform's trust store; SSL_CERT_FILE and SSL_CERT_DIR override it.
base::Expected<openssl::StorePtr> systemRoots();

}  // namespace pg
