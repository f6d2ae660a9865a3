// SPDX-License-Identifier: Apache-2.0
#pragma once
// TLS for a connection: the SSLRequest exchange and the handshake, with the
// verification the sslmode asks for against the CA file or the platform's
// trust store.
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/stream.hpp"

namespace pg {

// Asks the server for TLS over the plain socket nc; mode is the effective
// sslmode. True when nc was replaced by the TLS stream; false when the server
// declined and mode "prefer" goes on without it.
base::Expected<bool> startTls(std::unique_ptr<Stream>& nc, std::string_view mode, const std::string& host,
                              const std::string& rootCert);

// Runs the TLS handshake over an accepted SSLRequest ("S") and returns the TLS
// stream that replaces the socket. A CA file (rootCert) makes "require" verify
// the chain as "verify-ca" does.
base::Expected<std::unique_ptr<Stream>> upgradeTls(std::unique_ptr<Stream> sock, std::string_view mode,
                                                   const std::string& host, const std::string& rootCert);

}  // namespace pg
