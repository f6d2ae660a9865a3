// SPDX-License-Identifier: Apache-2.0
// The server's SCRAM-SHA-256 messages against a fixed client state: the input
// is the server-first-message, a zero byte, and the server-final-message,
// answered as the startup exchange answers requests 11 and 12. The nonce and
// password are fixed so that the server's messages can carry the nonce and
// a signature that checks out (fuzz/capture_seeds.py makes such seeds). The
// deadline has passed already: a key derivation of more than 4096 iterations
// ends at its first look at the clock, so a huge count costs no more.
//
// Beyond crashes: the server's signature is computed here on its own
// (OpenSSL's PBKDF2 and HMAC, the AuthMessage put together anew). Whenever request 11
// is answered, that signature must end the exchange and a forged one (a bit
// of it flipped) must not; and the input's own server-final-message may end
// it only when it carries that signature.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "pg/auth.hpp"

namespace fuzz {

constexpr std::string_view kPassword = "pencil";

// The exchange as request 10 leaves it, with the fixed nonce.
pg::AuthExchange started() {
  pg::AuthExchange ex{"fuzz", kPassword, pg::Clock::now(), std::nullopt, false};
  pg::Scram s;
  s.clientNonce = "AAECAwQFBgcICQoLDA0ODxAR";  // bytes 0 to 17 in Base64
  s.clientBare = "n=,r=" + s.clientNonce;
  ex.scram = s;
  return ex;
}

std::string hmac(std::string_view key, std::string_view text) {
  unsigned char out[32];
  unsigned len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

// The signature a server that knows the password sends: nonce, salt and
// count are the last ones of the server-first-message, as the client reads them.
std::string serverSignature(std::string_view clientBare, std::string_view serverFirst) {
  std::string_view nonce, saltText, count;
  for (size_t pos = 0; pos <= serverFirst.size();) {
    size_t comma = std::min(serverFirst.find(',', pos), serverFirst.size());
    std::string_view attr = serverFirst.substr(pos, comma - pos);
    if (attr.starts_with("r=")) nonce = attr.substr(2);
    if (attr.starts_with("s=")) saltText = attr.substr(2);
    if (attr.starts_with("i=")) count = attr.substr(2);
    pos = comma + 1;
  }
  const std::string authMessage =
      std::string(clientBare) + "," + std::string(serverFirst) + ",c=biws,r=" + std::string(nonce);
  auto salt = base::base64Decode(saltText);
  const int iterations = std::atoi(std::string(count).c_str());  // request 11 passed: a small positive count
  unsigned char salted[32];
  if (!salt || iterations <= 0 ||
      PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()),
                        reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                        iterations, EVP_sha256(), sizeof salted, salted) != 1) {
    std::fprintf(stderr, "request 11 passed with a salt or count the oracle cannot use\n");
    std::abort();
  }
  return hmac(hmac(std::string_view(reinterpret_cast<char*>(salted), sizeof salted), "Server Key"), authMessage);
}

// Whether a server-final-message ends the exchange begun in ex.
bool ends(pg::AuthExchange ex, std::string_view serverFinal) {
  return pg::answerPasswordRequest(ex, 12, serverFinal) && pg::acceptAuthenticationOk(ex);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t zero = input.find('\0');
  std::string_view first = input.substr(0, zero);
  std::string_view final = zero == std::string_view::npos ? std::string_view{} : input.substr(zero + 1);

  pg::AuthExchange ex = fuzz::started();
  if (!pg::answerPasswordRequest(ex, 11, first)) return 0;
  const std::string signature = fuzz::serverSignature(ex.scram->clientBare, first);
  std::string forged = signature;
  forged[size % forged.size()] ^= static_cast<char>(1 << (size % 8));
  if (!fuzz::ends(ex, "v=" + base::base64Encode(signature))) {
    std::fprintf(stderr, "the genuine server signature was refused\n");
    std::abort();
  }
  if (fuzz::ends(ex, "v=" + base::base64Encode(forged))) {
    std::fprintf(stderr, "a forged server signature was accepted\n");
    std::abort();
  }
  if (fuzz::ends(ex, final)) {
    auto sent = base::base64Decode(base::trimSpace(final.substr(std::min<size_t>(2, final.size()))));
    if (!final.starts_with("v=") || !sent || *sent != signature) {
      std::fprintf(stderr, "a server-final-message without the server's signature was accepted\n");
      std::abort();
    }
  }
  return 0;
}
