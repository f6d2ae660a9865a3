// SPDX-License-Identifier: Apache-2.0
#pragma once
// TLS for a connection: the SSLRequest exchange and the handshake, with the
// verification its policy asks for against the CA file or the platform's
// trust store.
#include <memory>
#include <string>

#include "base/error.hpp"
#include "pg/client_cert.hpp"
#include "pg/ssl_mode.hpp"
#include "pg/stream.hpp"

namespace pg {

// Asks the server for TLS over the plain socket nc. True when nc was replaced
// by the TLS stream; false when the server declined and the policy lets the
// connection go on without it. A server that asks for a client certificate
// gets identity's, if there is one.
base::Expected<bool> startTls(std::unique_ptr<Stream>& nc, const TlsPolicy& policy, const std::string& host,
                              const std::string& rootCert, const ClientIdentity* identity = nullptr);

// Runs the TLS handshake over an accepted SSLRequest ("S") and returns the TLS
// stream that replaces the socket. The CA file (rootCert), when named, is read
// first, whatever the policy.
base::Expected<std::unique_ptr<Stream>> upgradeTls(std::unique_ptr<Stream> sock, const TlsPolicy& policy,
                                                   const std::string& host, const std::string& rootCert,
                                                   const ClientIdentity* identity = nullptr);

}  // namespace pg
