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

// Columns one character takes: 0 for combining marks, 2 for East Asian
// wide and full-width characters and emoji, 1 otherwise.
size_t charWidth(char32_t c);

}  // namespace inspect
