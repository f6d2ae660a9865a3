// SPDX-License-Identifier: Apache-2.0
// The server's SCRAM-SHA-256 messages against a fixed client state: the input
// is the server-first-message, a zero byte, and the server-final-message,
// answered as the startup exchange answers requests 11 and 12. The nonce and
// password are fixed so that the server's messages can carry the nonce and
// a signature that checks out (fuzz/capture_seeds.py makes such seeds). The
// deadline has passed already: a key derivation of more than 4096 iterations
// ends at its first look at the clock, so a huge count costs no more.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pg/auth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t zero = input.find('\0');
  std::string_view first = input.substr(0, zero);
  std::string_view final = zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);

  pg::AuthExchange ex{"fuzz", "pencil", pg::Clock::now(), std::nullopt, false};
  pg::Scram s;
  s.clientNonce = "AAECAwQFBgcICQoLDA0ODxAR";  // bytes 0 to 17 in Base64
  s.clientBare = "n=,r=" + s.clientNonce;
  ex.scram = s;
  if (!pg::answerPasswordRequest(ex, 11, first)) return 0;
  if (!pg::answerPasswordRequest(ex, 12, final)) return 0;
  // A verified signature is what lets AuthenticationOk end the exchange.
  if (!pg::acceptAuthenticationOk(ex)) std::abort();
  return 0;
}
