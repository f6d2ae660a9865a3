// SPDX-License-Identifier: Apache-2.0
#pragma once
// The sslmode setting, read once from its text, and what it asks of TLS on
// one connection.
#include <string>
#include <string_view>

namespace pg {

class SslMode {
 public:
  enum class Kind { Disable, Allow, Prefer, Require, VerifyCa, VerifyFull, Unknown };

  // prefer, the mode of an empty setting.
  SslMode() = default;
  // The mode its text names (exactly, letter case included); an empty text
  // is prefer, any other text an Unknown mode that keeps it.
  static SslMode parse(std::string_view text);

  Kind kind() const { return kind_; }
  // The mode as messages name it: an unknown one exactly as it was given.
  std::string name() const;

 private:
  Kind kind_ = Kind::Prefer;
  std::string unknown_;  // the text of an Unknown mode
};

// What TLS must do on one connection.
struct TlsPolicy {
  std::string mode;             // the sslmode, as messages name it
  bool negotiate = false;       // send the SSLRequest at all
  bool plainOnRefusal = false;  // the server's "N" lets the connection go on unencrypted
  // An unknown mode still negotiates; it fails only once the server has
  // accepted TLS, and names itself in the error of an "N" as any mode does.
  bool supported = false;
  bool verifyChain = false;     // the server's chain must lead to a trusted root
  bool matchHost = false;       // and its certificate must name the host
};

// Derived from the mode, the kind of socket and whether a CA file is named:
// a Unix-domain socket never negotiates, and a CA file makes require verify
// the chain as verify-ca does.
TlsPolicy tlsPolicy(const SslMode& mode, bool unixSocket, bool withRootCert);

}  // namespace pg
