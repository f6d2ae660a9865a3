// SPDX-License-Identifier: Apache-2.0
#pragma once
// Secrets (passwords, hashes of them, SCRAM keys) are overwritten before
// their memory is given back, so that no freed block or left stack frame
// holds them.
#include <openssl/crypto.h>

#include <array>
#include <cstddef>
#include <string>

namespace pg {

// Overwrites all of s's storage and leaves it empty.
inline void wipe(std::string& s) {
  OPENSSL_cleanse(s.data(), s.capacity());
  s.clear();
}

template <size_t N>
void wipe(std::array<unsigned char, N>& bytes) {
  OPENSSL_cleanse(bytes.data(), N);
}

}  // namespace pg
