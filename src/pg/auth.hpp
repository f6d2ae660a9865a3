// SPDX-License-Identifier: Apache-2.0
#pragma once
// Answers to the password requests of the startup exchange: cleartext (3),
// MD5 (5) and SCRAM-SHA-256 over SASL (10, 11, 12).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/scram.hpp"
#include "pg/stream.hpp"

namespace pg {

// State of the password part of one startup exchange. The password is the
// caller's, which outlives the exchange: no copy of it is made.
struct AuthExchange {
  std::string user;
  std::string_view password;
  Deadline deadline;  // the connection deadline; long key derivations honour it
  std::optional<Scram> scram;  // set by request 10
  // Set by a request 12 whose signature checks out. Until then a server that
  // has our proof has not shown that it knows the password.
  bool serverVerified = false;
};

// Returns the payload of the "p" message to send, nullopt when nothing is to
// be sent (a verified SASL final), or the error that ends the exchange. The
// caller wipes the payload once sent: it may be the password itself.
base::Expected<std::optional<std::string>> answerPasswordRequest(AuthExchange& ex, uint32_t code,
                                                                  std::string_view data);

// Whether AuthenticationOk may end the exchange: not while a SCRAM exchange
// waits for the server's signature.
base::Expected<void> acceptAuthenticationOk(const AuthExchange& ex);

}  // namespace pg
