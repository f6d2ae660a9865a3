// SPDX-License-Identifier: Apache-2.0
#pragma once
// The tables of a comparison as texts, for both views: each view lays them
// out its own way, and both show the same columns and the same figures.
#include <string>
#include <string_view>
#include <vector>

#include "inspect/compare/compare.hpp"
#include "inspect/text/text_table.hpp"

namespace inspect {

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
