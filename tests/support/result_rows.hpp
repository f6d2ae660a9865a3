// SPDX-License-Identifier: Apache-2.0
#pragma once
// Result sets by their values, row by row: made for a test, or taken apart to
// compare with expectations.
#include <string>
#include <vector>

#include "pg/result.hpp"

namespace testsupport {

using Rows = std::vector<std::vector<pg::Value>>;

inline pg::Result makeResult(std::vector<std::string> cols, Rows rows) {
  pg::Result r;
  r.index = pg::makeIndex(cols);
  r.cols = std::move(cols);
  for (auto& vals : rows) r.rows.emplace_back(r.index, std::move(vals));
  return r;
}

inline Rows valuesOf(const pg::Result& r) {
  Rows out;
  for (const auto& row : r.rows) out.push_back(row.values());
  return out;
}

}  // namespace testsupport
