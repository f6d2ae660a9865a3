// SPDX-License-Identifier: Apache-2.0
#pragma once
// text/: numbers, phrases, text fitted to a width, the table model, pages in pieces.
//
// The phrases both views use, so that the terminal and the page say the
// same thing the same way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"

namespace inspect {

// "12 rows", or "3 of 12 rows" when a rule picked out only some.
std::string rowsText(size_t picked, size_t total);
// "database shop", or "the cluster" for none.
std::string whereText(const DatabaseSection* db);
// Where a finding's rows are: "the cluster", "database shop", "databases shop, app".
std::string whereText(const std::vector<const DatabaseSection*>& dbs);
// Where a gap is: "database shop", or "the cluster".
std::string whereText(const Gap& g);
// "archiver, checkpoints, …".
std::string checkNames(const std::vector<checks::Id>& checks);
// "OK: 21 checks found nothing", and their names, "archiver, checkpoints, …".
std::string healthyLine(const Review& r);
std::string healthyNames(const Review& r);
// What the collecting role could read: "superuser", "pg_read_all_stats",
// or "neither superuser nor pg_read_all_stats".
std::string_view roleText(const Meta& m);
// A column lines up on the right when every value shown in it is a number
// or a size (and at least one is not empty).
bool numericColumn(const std::vector<std::string_view>& values);

}  // namespace inspect
