// SPDX-License-Identifier: Apache-2.0
#pragma once
// The server side of a SCRAM-SHA-256 exchange, computed independently of the
// client code (OpenSSL's own PBKDF2 and HMAC), to drive and check the client.
#include <optional>
#include <string>
#include <string_view>

namespace testenv {

struct ScramServer {
  explicit ScramServer(std::string pw, int rounds = 4096) : password(std::move(pw)), iterations(rounds) {}

  std::string password;
  std::string salt = std::string("\x00salt\xff", 6);
  int iterations;
  std::string nonceTail = "+server/nonce";

  // The server-first-message for a client-first-message ("n,," + bare).
  std::string first(std::string_view clientFirst);
  // The server-final-message ("v=" + signature) when the client's proof is
  // right, nullopt when it is not.
  std::optional<std::string> final(std::string_view clientFinal) const;

 private:
  std::string clientBare_, nonce_, serverFirst_;
};

}  // namespace testenv
