#pragma once
// The inside of a Conn, shared by the protocol code.
#include <memory>
#include <optional>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "pg/reader.hpp"
#include "pg/stream.hpp"

namespace pg {

struct Conn::Impl {
  std::unique_ptr<Stream> nc;        // the socket, or TLS over it
  std::optional<BufferedReader> r;   // over nc, created after TLS negotiation
  ConnConfig cfg;                    // with the time-out defaults filled in
  // Set when a query failed in the middle of an exchange (stream error,
  // deadline, malformed message): the protocol state is unknown from then on.
  std::optional<base::Error> broken;
};

}  // namespace pg
