// SPDX-License-Identifier: Apache-2.0
#pragma once
// The tables of a comparison as texts, for both views: each view lays them
// out its own way, and both show the same columns and the same figures.
#include <string>
#include <string_view>
#include <vector>

#include "inspect/compare.hpp"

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

TextTable findingsTable(const Comparison& c);
// Rates by database; a database whose counters were reset shows "reset".
TextTable ratesTable(const Comparison& c);
TextTable statementsTable(const Comparison& c);
// Sizes or ages before and after, the change and the change per day.
TextTable growthTable(const std::vector<Growth>& growth, std::string_view what, bool bytes);
TextTable xidTable(const Comparison& c);
TextTable sequencesTable(const Comparison& c);
TextTable settingsTable(const Comparison& c);

}  // namespace inspect
