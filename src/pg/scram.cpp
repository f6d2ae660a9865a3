// SPDX-License-Identifier: Apache-2.0
#include "pg/scram.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "base/base64.hpp"
#include "base/number.hpp"
#include "base/random.hpp"
#include "base/utf8.hpp"
#include "pg/openssl.hpp"
#include "pg/wipe.hpp"

namespace pg {

namespace {

// A failing SHA-256 or HMAC means a broken crypto library, not a bad peer:
// nothing the program can go on from.
void require(bool ok) {
  if (!ok) throw std::runtime_error("OpenSSL SHA-256/HMAC failed");
}

std::span<const unsigned char> bytesOf(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// HMAC-SHA-256 under one key, reusable for many messages: the key schedule
// is computed once, which is what makes the key derivation loop cheap.
class Hmac {
 public:
  explicit Hmac(std::span<const unsigned char> key) {
    static const unsigned char noKey = 0;  // a null key would mean "keep the previous one"
    openssl::MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (mac) ctx_.reset(EVP_MAC_CTX_new(mac.get()));
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    require(ctx_ && EVP_MAC_init(ctx_.get(), key.empty() ? &noKey : key.data(), key.size(), params));
  }

  Sha256 sum(std::span<const unsigned char> msg) {
    Sha256 out;
    size_t len = 0;
    require(EVP_MAC_init(ctx_.get(), nullptr, 0, nullptr) && EVP_MAC_update(ctx_.get(), msg.data(), msg.size()) &&
            EVP_MAC_final(ctx_.get(), out.data(), &len, out.size()) && len == out.size());
    return out;
  }

 private:
  openssl::MacCtxPtr ctx_;
};

Sha256 sha256(std::span<const unsigned char> msg) {
  Sha256 out;
  size_t len = 0;
  require(EVP_Q_digest(nullptr, "SHA256", nullptr, msg.data(), msg.size(), out.data(), &len) && len == out.size());
  return out;
}

// Iterations between two looks at the clock: about a millisecond of work.
constexpr int64_t kDeadlineStride = 4096;

// A run meets one password, salt and count; a server that hands out a new
// salt on every login must not grow the cache without bound.
constexpr size_t kMaxSaltedPasswords = 16;

// PBKDF2-HMAC-SHA-256 for the one 32-byte block SCRAM needs. The iteration
// count comes from the server, so the loop stops at the connection deadline.
base::Expected<Sha256> saltPassword(std::string_view password, std::string_view salt, int64_t iterations,
                                    Deadline deadline) {
  Hmac prf(bytesOf(password));
  std::string first(salt);
  first.append("\0\0\0\1", 4);  // block number 1, big-endian
  Sha256 u = prf.sum(bytesOf(first));
  Sha256 out = u;
  for (int64_t i = 1; i < iterations; ++i) {
    if (i % kDeadlineStride == 0 && deadline && Clock::now() >= *deadline) {
      wipe(u);
      wipe(out);
      return base::fail(timeoutError("SCRAM: key derivation"));
    }
    u = prf.sum(u);
    for (size_t k = 0; k < out.size(); ++k) out[k] ^= u[k];
  }
  wipe(u);
  return out;
}

}  // namespace

Sha256 hmacSha256(std::span<const unsigned char> key, std::string_view text) { return Hmac(key).sum(bytesOf(text)); }

SaltedPasswords& SaltedPasswords::process() {
  static SaltedPasswords cache;
  return cache;
}

// Room for all entries from the start: a growing vector would leave copies of
// the values behind in memory it frees.
SaltedPasswords::SaltedPasswords() { entries_.reserve(kMaxSaltedPasswords); }

SaltedPasswords::~SaltedPasswords() {
  for (Entry& e : entries_) {
    wipe(e.passwordDigest);
    wipe(e.value);
  }
}

base::Expected<Sha256> SaltedPasswords::get(std::string_view password, std::string_view salt, int64_t iterations,
                                            Deadline deadline) {
  Sha256 digest = sha256(bytesOf(password));
  {
    std::lock_guard lock(mu_);
    for (const Entry& e : entries_) {
      if (e.iterations == iterations && e.salt == salt && e.passwordDigest == digest) {
        wipe(digest);
        return e.value;
      }
    }
    ++derivations_;
  }
  // Derived outside the lock: it may take long, and deriving the same value
  // twice does no harm.
  auto value = saltPassword(password, salt, iterations, deadline);
  if (!value) {
    wipe(digest);
    return value;
  }
  std::lock_guard lock(mu_);
  // A full cache overwrites its oldest entry in place.
  Entry* slot = nullptr;
  if (entries_.size() < kMaxSaltedPasswords) {
    slot = &entries_.emplace_back();
  } else {
    slot = &entries_[oldest_];
    oldest_ = (oldest_ + 1) % kMaxSaltedPasswords;
  }
  slot->passwordDigest = digest;
  slot->salt = salt;
  slot->iterations = iterations;
  slot->value = *value;
  wipe(digest);
  return value;
}

size_t SaltedPasswords::derivations() const {
  std::lock_guard lock(mu_);
  return derivations_;
}

base::Expected<Scram> newScram() {
  // From the kernel rather than OpenSSL's generator, whose first use costs
  // more than the rest of the exchange on a connection without TLS.
  unsigned char raw[18];
  if (auto r = base::randomBytes(raw); !r) return base::fail(base::Error::wrap("random source", std::move(r.error())));
  Scram s;
  s.clientNonce = base::base64Encode(raw);
  s.clientBare = "n=,r=" + s.clientNonce;
  return s;
}

std::string clientFirst(const Scram& s) { return "n,," + s.clientBare; }

base::Expected<std::string> clientFinal(Scram& s, std::string_view password, std::string_view serverFirst,
                                        Deadline deadline) {
  std::string_view nonce, saltText;
  int64_t iterations = 0;
  for (size_t pos = 0; pos <= serverFirst.size();) {
    size_t comma = serverFirst.find(',', pos);
    if (comma == std::string_view::npos) comma = serverFirst.size();
    std::string_view attr = serverFirst.substr(pos, comma - pos);
    if (attr.starts_with("r=")) nonce = attr.substr(2);
    if (attr.starts_with("s=")) saltText = attr.substr(2);
    // Text that is no integer (or lies beyond 64 bits) counts as 0.
    if (attr.starts_with("i=")) iterations = base::parseInt64(attr.substr(2)).value_or(0);
    pos = comma + 1;
  }
  if (!nonce.starts_with(s.clientNonce) || iterations <= 0) return base::fail("SCRAM: invalid server-first message");

  auto salt = base::base64Decode(saltText);
  if (!salt) return std::unexpected(salt.error());
  auto salted = SaltedPasswords::process().get(password, *salt, iterations, deadline);
  if (!salted) return std::unexpected(salted.error());
  Sha256 clientKey = hmacSha256(*salted, "Client Key");
  Sha256 serverKey = hmacSha256(*salted, "Server Key");
  wipe(*salted);

  Sha256 storedKey = sha256(clientKey);
  std::string withoutProof = "c=biws,r=" + std::string(nonce);
  s.authMessage = s.clientBare + "," + std::string(serverFirst) + "," + withoutProof;
  s.serverSignature = hmacSha256(serverKey, s.authMessage);
  Sha256 signature = hmacSha256(storedKey, s.authMessage);
  Sha256 proof;
  for (size_t k = 0; k < proof.size(); ++k) proof[k] = clientKey[k] ^ signature[k];
  for (Sha256* key : {&clientKey, &serverKey, &storedKey, &signature}) wipe(*key);
  return withoutProof + ",p=" + base::base64Encode(proof);
}

bool verifyServer(const Scram& s, std::string_view serverFinal) {
  if (s.authMessage.empty() || !serverFinal.starts_with("v=")) return false;
  auto signature = base::base64Decode(base::trimSpace(serverFinal.substr(2)));
  if (!signature) return false;
  return signature->size() == s.serverSignature.size() &&
         CRYPTO_memcmp(signature->data(), s.serverSignature.data(), s.serverSignature.size()) == 0;
}

}  // namespace pg
