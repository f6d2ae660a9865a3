#include "collect/selection.hpp"

#include <cstdint>

namespace collect {
namespace {

// The code points with the Unicode White_Space property.
bool isSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point that fills s exactly; false when s is not one
// well-formed UTF-8 sequence. Only white space matters here, so overlong
// and surrogate forms need no special care: they never decode to it.
bool decodeOne(std::string_view s, char32_t& c) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t n = s.size();
  if (n == 1) {
    c = b(0);
    return c < 0x80;
  }
  uint8_t lead = b(0);
  size_t want = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (lead >= 0xF8 || want != n) return false;
  c = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return false;
    c = (c << 6) | (b(i) & 0x3F);
  }
  return true;
}

size_t leadLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

bool spaceAt(std::string_view s, size_t pos, size_t len) {
  char32_t c;
  return pos + len <= s.size() && decodeOne(s.substr(pos, len), c) && isSpace(c);
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t len;
  while (!s.empty() && spaceAt(s, 0, len = leadLength(static_cast<uint8_t>(s[0])))) s.remove_prefix(len);
  while (!s.empty()) {
    // The last code point starts at the last byte that is not a continuation byte.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) --start;
    if (!spaceAt(s, start, s.size() - start)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

std::set<std::string> selection(std::string_view databases) {
  std::set<std::string> set;
  if (databases.empty() || databases == "all") return set;
  for (;;) {
    size_t comma = databases.find(',');
    set.emplace(trimSpace(databases.substr(0, comma)));
    if (comma == std::string_view::npos) return set;
    databases.remove_prefix(comma + 1);
  }
}

}  // namespace collect
