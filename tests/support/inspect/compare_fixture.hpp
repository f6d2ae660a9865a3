// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the tests of comparisons share: a snapshot's summary as the program
// takes it, and the rates of a database.
#include <stdexcept>
#include <string>

#include "inspect/compare/compare.hpp"
#include "inspect/review/findings.hpp"

namespace inspecttest {

inline inspect::Summary summaryOf(const inspect::Document& d, std::string label) {
  return inspect::summarize(d, inspect::review(d), std::move(label));
}

inline const inspect::DatabaseRates& ratesOf(const inspect::Comparison& c, const std::string& db) {
  for (const auto& r : c.rates) {
    if (r.database == db) return r;
  }
  throw std::runtime_error("no rates of " + db);
}

}  // namespace inspecttest
