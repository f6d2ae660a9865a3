// SPDX-License-Identifier: Apache-2.0
#include "base/quote.hpp"

#include <cstdio>

#include "base/printable.hpp"
#include "base/utf8.hpp"

namespace base {
namespace {

void appendHex(std::string& out, const char* prefix, int digits, unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*lx", prefix, digits, v);
  out += buf;
}

void appendEscaped(std::string& out, char32_t r, bool quoting) {
  if (quoting && (r == '"' || r == '\\')) {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
  }
  if (r < ' ' || r == 0x7F) {
    appendHex(out, "\\x", 2, r);
  } else if (r < 0x10000) {
    appendHex(out, "\\u", 4, r);
  } else {
    appendHex(out, "\\U", 8, r);
  }
}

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

void appendAllEscaped(std::string& out, std::string_view s, bool quoting) {
  while (!s.empty()) {
    DecodedRune d = decodeRune(s);
    if (d.valid) {
      appendEscaped(out, d.rune, quoting);
    } else {
      appendHex(out, "\\x", 2, static_cast<unsigned char>(s[0]));
    }
    s.remove_prefix(d.size);
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  appendAllEscaped(out, s, true);
  out += '"';
  return out;
}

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

std::string terminalSafe(std::string_view s) {
  std::string out;
  appendAllEscaped(out, s, false);
  return out;
}

std::string shortened(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return std::string(s.substr(0, cut)) + "\u2026";
}

std::string quoteShort(std::string_view s) { return quote(shortened(s)); }

}  // namespace base
