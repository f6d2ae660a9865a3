// SPDX-License-Identifier: Apache-2.0
#include "base/text.hpp"

namespace base {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool startsWithFoldAscii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalFoldAscii(s.substr(0, prefix.size()), prefix);
}

}  // namespace base
