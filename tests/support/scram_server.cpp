// SPDX-License-Identifier: Apache-2.0
#include "scram_server.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

namespace testenv {

namespace {

using Key = std::string;  // 32 raw bytes

Key hmac(const Key& key, std::string_view msg) {
  unsigned char out[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
       msg.size(), out, &len);
  return Key(reinterpret_cast<char*>(out), len);
}

Key sha256(const Key& k) {
  unsigned char out[32];
  SHA256(reinterpret_cast<const unsigned char*>(k.data()), k.size(), out);
  return Key(reinterpret_cast<char*>(out), 32);
}

std::string encode(std::string_view raw) {
  std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  out.resize(n);
  return out;
}

}  // namespace

std::string ScramServer::first(std::string_view clientFirst) {
  clientBare_ = std::string(clientFirst.substr(3));
  nonce_ = clientBare_.substr(clientBare_.find("r=") + 2) + nonceTail;
  serverFirst_ = "r=" + nonce_ + ",s=" + encode(salt) + ",i=" + std::to_string(iterations);
  return serverFirst_;
}

std::optional<std::string> ScramServer::final(std::string_view clientFinal) const {
  size_t p = clientFinal.rfind(",p=");
  if (p == std::string_view::npos) return std::nullopt;
  std::string withoutProof(clientFinal.substr(0, p));
  std::string proofText(clientFinal.substr(p + 3));
  if (withoutProof != "c=biws,r=" + nonce_ || proofText.size() != 44) return std::nullopt;
  unsigned char proof[33];
  EVP_DecodeBlock(proof, reinterpret_cast<const unsigned char*>(proofText.data()), 44);

  unsigned char salted[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                    EVP_sha256(), 32, salted);
  Key saltedKey(reinterpret_cast<char*>(salted), 32);
  Key storedKey = sha256(hmac(saltedKey, "Client Key"));
  std::string authMessage = clientBare_ + "," + serverFirst_ + "," + withoutProof;
  Key signature = hmac(storedKey, authMessage);
  Key clientKey(32, '\0');
  for (size_t i = 0; i < 32; ++i) clientKey[i] = static_cast<char>(proof[i] ^ signature[i]);
  if (sha256(clientKey) != storedKey) return std::nullopt;
  return "v=" + encode(hmac(hmac(saltedKey, "Server Key"), authMessage));
}

}  // namespace testenv
