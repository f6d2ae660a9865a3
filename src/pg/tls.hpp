#pragma once
// TLS for a connection: the SSLRequest exchange and the handshake.
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "pg/stream.hpp"

namespace pg {

// Runs the TLS handshake over an accepted SSLRequest ("S"), applying the
// sslmode and SSLRootCert, and returns the TLS stream that replaces the socket.
base::Expected<std::unique_ptr<Stream>> upgradeTLS(std::unique_ptr<Stream> sock, const ConnConfig& cfg,
                                                   std::string_view mode);

}  // namespace pg
