// SPDX-License-Identifier: Apache-2.0
#pragma once
// SCRAM-SHA-256 client side as the server drives it: request 10 creates the
// state, 11 derives the keys and proves the password, 12 checks the server.
// No channel binding, empty user name, password bytes used unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/stream.hpp"

namespace pg {

using Sha256 = std::array<unsigned char, 32>;

// The state of one exchange. It holds no secret: the password stays with
// the caller and the salted password in SaltedPasswords.
struct Scram {
  std::string clientNonce;  // 18 random bytes in Base64: 24 characters
  std::string clientBare;   // "n=,r=" + clientNonce
  std::string authMessage;  // set by clientFinal
  Sha256 serverSignature{};  // what the server must send, set by clientFinal
};

base::Expected<Scram> newScram();

// SaltedPassword for each (password, salt, iterations) this process has met,
// derived once: every connection of a run logs in with the same password and
// gets the same salt and count, and the derivation is most of the client's
// work. The one copy of each, held in memory only and wiped when dropped.
class SaltedPasswords {
 public:
  // The one the process uses.
  static SaltedPasswords& process();

  SaltedPasswords();
  SaltedPasswords(const SaltedPasswords&) = delete;
  SaltedPasswords& operator=(const SaltedPasswords&) = delete;
  ~SaltedPasswords();

  // The known value, or one derived now; a derivation that the deadline cut
  // short fails with a time-out error and is not kept. The caller wipes the
  // copy it gets.
  base::Expected<Sha256> get(std::string_view password, std::string_view salt, int64_t iterations, Deadline deadline);
  // How many derivations have run.
  size_t derivations() const;

 private:
  // The password is known by its digest: no second copy of it is kept.
  // Digest and value are wiped when the entry is dropped.
  struct Entry {
    Sha256 passwordDigest{};
    std::string salt;
    int64_t iterations = 0;
    Sha256 value{};
  };

  mutable std::mutex mu_;
  std::vector<Entry> entries_;
  size_t oldest_ = 0;  // the entry a new one replaces once the cache is full
  size_t derivations_ = 0;
};

// "n,," + clientBare.
std::string clientFirst(const Scram& s);

// The client-final-message for the server-first-message, proving password.
// The key derivation gives up with a time-out error once the deadline has
// passed.
base::Expected<std::string> clientFinal(Scram& s, std::string_view password, std::string_view serverFirst,
                                        Deadline deadline);

// True when the server-final-message carries the signature that proves the
// server knows the password. False before clientFinal has run.
bool verifyServer(const Scram& s, std::string_view serverFinal);

Sha256 hmacSha256(std::span<const unsigned char> key, std::string_view text);

}  // namespace pg
