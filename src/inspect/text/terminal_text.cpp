// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/terminal_text.hpp"

#include <algorithm>
#include <iterator>

#include "base/printable.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"

namespace inspect {
namespace {

struct Range {
  char32_t lo, hi;
};

bool inRanges(const Range* begin, const Range* end, char32_t c) {
  const Range* r = std::upper_bound(begin, end, c, [](char32_t v, const Range& x) { return v < x.lo; });
  return r != begin && c <= (r - 1)->hi;
}

// Combining marks and variation selectors, the usual blocks.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1160, 0x11FF},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters and emoji presentation.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

size_t charWidth(char32_t c) {
  if (inRanges(std::begin(kZeroWidth), std::end(kZeroWidth), c)) return 0;
  if (inRanges(std::begin(kWide), std::end(kWide), c)) return 2;
  return 1;
}

namespace {

// The next character of s as it is shown: itself, or its escape.
Fitted shownChar(std::string_view s, size_t& bytes) {
  base::DecodedRune d = base::decodeRune(s);
  bytes = d.size;
  if (d.valid && base::isPrint(d.rune)) return {std::string(s.substr(0, d.size)), charWidth(d.rune)};
  std::string escaped = base::terminalSafe(s.substr(0, d.size));  // ASCII, one column a byte
  size_t width = escaped.size();
  return {std::move(escaped), width};
}

}  // namespace

Fitted wrapToWidth(std::string_view& text, size_t maxWidth) {
  Fitted out{{}, 0};
  while (!text.empty()) {
    size_t bytes;
    Fitted c = shownChar(text, bytes);
    if (out.width + c.width > maxWidth && !out.text.empty()) break;
    out.text += c.text;
    out.width += c.width;
    text.remove_prefix(bytes);
  }
  return out;
}

Fitted fitToWidth(std::string_view s, size_t maxWidth) {
  Fitted out{{}, 0};
  // Where the text stood when it last left room for the ellipsis.
  size_t keepBytes = 0, keepWidth = 0;
  while (!s.empty()) {
    size_t bytes;
    auto [piece, width] = shownChar(s, bytes);
    if (out.width + width > maxWidth) {
      out.text.resize(keepBytes);
      out.text += kEllipsis;
      out.width = keepWidth + 1;
      return out;
    }
    out.text += piece;
    out.width += width;
    if (out.width + 1 <= maxWidth) keepBytes = out.text.size(), keepWidth = out.width;
    s.remove_prefix(bytes);
  }
  return out;
}

}  // namespace inspect
