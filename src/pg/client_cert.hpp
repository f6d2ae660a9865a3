// SPDX-License-Identifier: Apache-2.0
#pragma once
// The certificate a connection shows a server that asks for one
// (sslcert, sslkey), read from its files.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "pg/openssl.hpp"

namespace pg {

struct ClientIdentity {
  openssl::X509Ptr cert;
  std::vector<openssl::X509Ptr> chain;  // the certificates after the first in its file
  openssl::PkeyPtr key;
};

// Why a private key file of this owner and mode may not be used by the
// effective user euid; none when it may. Others may have no access to it,
// the group only read access and only when root owns the file; a file of
// any other user is refused.
std::optional<std::string> keyFileProblem(uid_t owner, mode_t mode, uid_t euid);

// Reads the certificate file (PEM; the first certificate is the client's)
// and the key file (PEM, unencrypted), which must be a regular file that
// keyFileProblem accepts and hold the certificate's key. Errors name the
// files, never what they hold.
base::Expected<ClientIdentity> loadClientIdentity(const std::string& certPath, const std::string& keyPath);

}  // namespace pg
