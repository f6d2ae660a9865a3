#include "base/quote_byte.hpp"

#include <cstdio>

namespace base {

namespace {

// Short escapes for the usual control characters; null when there is none.
const char* shortEscape(unsigned char b) {
  switch (b) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    case '\'': return "\\'";
    case '\\': return "\\\\";
    default: return nullptr;
  }
}

}  // namespace

std::string quoteByte(unsigned char b) {
  std::string out = "'";
  char hex[8];
  if (const char* e = shortEscape(b)) {
    out += e;
  } else if (b < 0x20 || b == 0x7f) {
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    out += hex;
  } else if (b < 0x7f) {
    out += static_cast<char>(b);
  } else if (b <= 0xa0 || b == 0xad) {
    // C1 controls, the no-break space and the soft hyphen do not print.
    std::snprintf(hex, sizeof hex, "\\u%04x", b);
    out += hex;
  } else {
    // Latin-1 letters and signs, written as their two-byte UTF-8 form.
    out += static_cast<char>(0xc0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3f));
  }
  return out + "'";
}

}  // namespace base
