// SPDX-License-Identifier: Apache-2.0
#include "base/base64.hpp"

#include <openssl/evp.h>

namespace base {

namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::unexpected<Error> badInput(size_t at) { return fail("invalid base64 data at input byte " + std::to_string(at)); }

}  // namespace

std::string base64Encode(std::span<const unsigned char> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // EVP_EncodeBlock adds a zero byte
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string base64Encode(std::string_view bytes) {
  return base64Encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

Expected<std::string> base64Decode(std::string_view text) {
  // EVP_DecodeBlock skips white space, takes fill characters anywhere and
  // reports fill as zero bytes: validate first, then trim the fill.
  size_t n = text.size();
  size_t fill = 0;
  while (fill < 2 && fill < n && text[n - 1 - fill] == '=') ++fill;
  for (size_t i = 0; i < n - fill; ++i) {
    if (!inAlphabet(text[i])) return badInput(i);
  }
  if (n % 4 != 0) return badInput(n - n % 4);
  if (n == 0) return std::string();
  std::string out(n / 4 * 3, '\0');
  int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(n));
  if (got < 0) return badInput(0);
  out.resize(static_cast<size_t>(got) - fill);
  return out;
}

}  // namespace base
