// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fake server that answers the SSLRequest with "S" and runs TLS with a
// chosen certificate; after the handshake it completes a trust startup
// (AuthenticationOk, ReadyForQuery).
#include <vector>

#include "peers/certs.hpp"
#include "peers/fake_peer.hpp"

namespace peers {

struct TlsPeerOptions {
  Cert cert{};
  std::vector<Cert> chain{};  // sent after cert
  bool tls11Only = false;     // offers nothing newer than TLS 1.1
  bool stall = false;         // answers "S", then never starts the handshake
  bool hangUp = false;        // closes the connection right after ReadyForQuery
};

class TlsPeer : public FakePeer {
 public:
  using Options = TlsPeerOptions;
  explicit TlsPeer(Options opts);
};

}  // namespace peers
