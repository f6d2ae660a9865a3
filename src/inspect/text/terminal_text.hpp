// SPDX-License-Identifier: Apache-2.0
#pragma once
// Texts from a snapshot made fit for a terminal table: control characters
// and invalid bytes escaped (as base::terminalSafe does), long texts cut to
// a number of columns, and the columns a text takes.
#include <cstddef>
#include <string>
#include <string_view>

namespace inspect {

struct Fitted {
  std::string text;  // safe to print
  size_t width;      // terminal columns it takes
};

// s escaped, and cut with "…" when it would take more than maxWidth
// columns. A cut falls between characters, never inside a character or
// inside an escape.
Fitted fitToWidth(std::string_view s, size_t maxWidth);

// The longest beginning of text that fits in maxWidth columns, escaped as
// fitToWidth escapes it, taken off text; at least one character, so that
// a loop over it ends. A wrap falls between characters, never inside one
// or inside an escape.
Fitted wrapToWidth(std::string_view& text, size_t maxWidth);

// Columns one character takes: 0 for combining marks, 2 for East Asian
// wide and full-width characters and emoji, 1 otherwise.
size_t charWidth(char32_t c);

// ANSI select-graphic-rendition code of bold text.
inline constexpr std::string_view kBold = "1";

// Paints texts of the view itself with an ANSI select-graphic-rendition
// code ("1;31"), when colours are on.
class Painter {
 public:
  explicit Painter(bool on) : on_(on) {}
  std::string operator()(std::string_view code, std::string_view text) const {
    if (!on_) return std::string(text);
    return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
  }

 private:
  bool on_;
};

}  // namespace inspect
