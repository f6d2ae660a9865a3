// SPDX-License-Identifier: Apache-2.0
#pragma once
// A table as texts, for the views that show one table on the terminal and
// on a page: each view lays it out its own way, both with the same columns
// and the same figures.
#include <string>
#include <vector>

namespace inspect {

// What a column holds, which decides how a view lays it out.
enum class ColumnKind {
  Name,       // a name or a short text: never cut
  Figure,     // a number, lined up on the right
  Note,       // a sentence
  Statement,  // a statement text: the terminal may cut it
};

struct TextTable {
  std::vector<std::string> headings;
  std::vector<ColumnKind> kinds;
  std::vector<std::vector<std::string>> rows;
};

}  // namespace inspect
