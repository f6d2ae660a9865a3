#pragma once
// SCRAM-SHA-256 client side as the server drives it: request 10 creates the
// state, 11 derives the keys and proves the password, 12 checks the server.
// No channel binding, empty user name, password bytes used unchanged.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/stream.hpp"

namespace pg {

using Sha256 = std::array<unsigned char, 32>;

struct Scram {
  std::string password;
  std::string clientNonce;  // 18 random bytes in Base64: 24 characters
  std::string clientBare;   // "n=,r=" + clientNonce
  std::string authMessage;  // set by clientFinal
  Sha256 saltedPassword{};  // set by clientFinal
};

base::Expected<Scram> newScram(std::string_view password);

// "n,," + clientBare.
std::string clientFirst(const Scram& s);

// The client-final-message for the server-first-message. The key derivation
// gives up with a time-out error once the deadline has passed.
base::Expected<std::string> clientFinal(Scram& s, std::string_view serverFirst, Deadline deadline);

// True when the server-final-message carries the signature that proves the
// server knows the password. False before clientFinal has run.
bool verifyServer(const Scram& s, std::string_view serverFinal);

Sha256 hmacSha256(std::span<const unsigned char> key, std::string_view text);

}  // namespace pg
