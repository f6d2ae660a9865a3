// SPDX-License-Identifier: Apache-2.0
#pragma once
// Tables of snapshot texts on the terminal: columns aligned, long texts
// wrapped within their column (or cut, where a column may be cut), every
// text escaped as fitToWidth escapes it.
#include <cstddef>
#include <string>
#include <vector>

#include "inspect/text/text_table.hpp"

namespace inspect {

struct TextColumn {
  std::string header;
  size_t width;        // columns a cell takes before it wraps
  bool right = false;  // numbers line up on the right
  bool cut = false;    // a longer text is cut with "…" instead of wrapped
};

// The header and the rows (one text a column each), every line indented by
// two blanks and without blanks at its end.
std::string textTable(const std::vector<TextColumn>& columns, const std::vector<std::vector<std::string>>& rows);

// At most maxRows rows of t, each column as wide as its kind wants, and how
// many more rows there are (the HTML view has them all).
std::string textTable(TextTable t, size_t maxRows);

}  // namespace inspect
