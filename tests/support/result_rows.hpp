#pragma once
// The values of a result set, row by row, for comparing with expectations.
#include <vector>

#include "pg/result.hpp"

namespace testsupport {

using Rows = std::vector<std::vector<pg::Value>>;

inline Rows valuesOf(const pg::Result& r) {
  Rows out;
  for (const auto& row : r.Rows) out.push_back(row.values());
  return out;
}

}  // namespace testsupport
