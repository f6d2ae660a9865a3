// SPDX-License-Identifier: Apache-2.0
#include "base/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace base {
namespace {

// What a byte needs inside a JSON string.
enum ByteClass : uint8_t {
  Plain,      // written as it is
  Letter,     // backslash and a letter
  Hex,        // \u00XX
  NonAscii,   // start of a UTF-8 sequence, or a stray byte
};

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 0x20; ++b) c[b] = Hex;
  for (unsigned char b : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) c[b] = Letter;
  for (unsigned char b : {'<', '>', '&'}) c[b] = Hex;
  for (int b = 0x80; b < 0x100; ++b) c[b] = NonAscii;
  return c;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

char escapeLetter(unsigned char b) {
  switch (b) {
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return static_cast<char>(b);  // '"' and '\\' stand for themselves
  }
}

// Length of the well-formed UTF-8 sequence starting at p[0] (at most n bytes
// available), or 0 when p[0] does not start one: stray continuation bytes,
// overlong forms, surrogates, code points above U+10FFFF and cut-off sequences.
size_t utf8Length(const unsigned char* p, size_t n) {
  unsigned char b = p[0];
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;        // overlong
    else if (b == 0xED) hi = 0x9F;   // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;        // overlong
    else if (b == 0xF4) hi = 0x8F;   // above U+10FFFF
  } else {
    return 0;
  }
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
  }
  return len;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// A line break followed by enough blanks for the usual depths.
constexpr size_t kMaxCachedIndent = 64;
constexpr std::array<char, kMaxCachedIndent + 1> makeBreak() {
  std::array<char, kMaxCachedIndent + 1> a{};
  a[0] = '\n';
  for (size_t i = 1; i < a.size(); ++i) a[i] = ' ';
  return a;
}
constexpr std::array<char, kMaxCachedIndent + 1> kBreak = makeBreak();

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  out.push_back('"');
  size_t runStart = 0;  // bytes [runStart, i) are still to be copied as they are
  size_t i = 0;
  while (i < n) {
    uint8_t cls = kClass[p[i]];
    if (cls == Plain) {
      ++i;
      continue;
    }
    size_t len = 1;
    if (cls == NonAscii) {
      len = utf8Length(p + i, n - i);
      // U+2028 and U+2029 (E2 80 A8/A9) are escaped, every other character kept.
      bool separator = len == 3 && p[i] == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] & 0xFE) == 0xA8;
      if (len != 0 && !separator) {
        i += len;
        continue;
      }
    }
    out.append(s.data() + runStart, i - runStart);
    if (cls == Letter) {
      out.push_back('\\');
      out.push_back(escapeLetter(p[i]));
    } else if (cls == Hex) {
      char esc[6] = {'\\', 'u', '0', '0', kHexDigits[p[i] >> 4], kHexDigits[p[i] & 0xF]};
      out.append(esc, sizeof esc);
    } else if (len == 0) {
      out.append("\\ufffd", 6);
      len = 1;
    } else {
      out.append(p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
    }
    i += len;
    runStart = i;
  }
  out.append(s.data() + runStart, n - runStart);
  out.push_back('"');
}

void JsonWriter::lineBreak() {
  size_t depth = static_cast<size_t>(depth_);
  if (depth <= kMaxCachedIndent) {
    out_.append(kBreak.data(), depth + 1);
  } else {
    out_.push_back('\n');
    out_.append(depth, ' ');
  }
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ > 0) {
    if (!first_) out_.push_back(',');
    lineBreak();
  }
  first_ = false;
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_.push_back(bracket);
  ++depth_;
  first_ = true;
}

void JsonWriter::close(char bracket) {
  --depth_;
  if (!first_) lineBreak();
  out_.push_back(bracket);
  first_ = false;  // the enclosing container now holds this one
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view k) {
  beforeValue();
  appendJsonString(out_, k);
  out_.append(": ", 2);
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
}

void JsonWriter::integer(int64_t v) {
  beforeValue();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out_.append(buf, static_cast<size_t>(end - buf));
}

void JsonWriter::number(double v) {
  if (!std::isfinite(v)) return null();
  beforeValue();
  char buf[32];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out_.append(buf, static_cast<size_t>(end - buf));
}

void JsonWriter::boolean(bool v) {
  beforeValue();
  if (v) out_.append("true", 4);
  else out_.append("false", 5);
}

void JsonWriter::null() {
  beforeValue();
  out_.append("null", 4);
}

}  // namespace base
