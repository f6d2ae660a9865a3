// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small UTF-8 helpers: strict decoding, encoding, and Unicode white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t rune;     // kReplacementChar when the bytes are not valid UTF-8
  std::size_t size;  // bytes consumed: 1 for an invalid byte
  bool valid;
};

// Decodes the character at the start of s (s must not be empty). Overlong
// forms, surrogates and values above U+10FFFF are invalid.
DecodedRune decodeRune(std::string_view s);

void appendRune(std::string& out, char32_t r);

// Unicode white space: \t \n \v \f \r, space, U+0085, U+00A0 and the other
// space separators, line and paragraph separators.
bool isSpace(char32_t r);

// s without leading and trailing white space (isSpace); invalid UTF-8 is
// never taken for white space.
std::string_view trimSpace(std::string_view s);

}  // namespace base
