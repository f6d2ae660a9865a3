// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a snapshot means for the operator: the review of a document by the
// rules of every check, as findings and as the checks it holds no result for.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "inspect/document.hpp"
#include "inspect/rules.hpp"

namespace inspect {

struct Finding {
  const CheckRule* rule;
  const DatabaseSection* database;  // null: the cluster
  const Table* table;
  Severity severity;                // of its most severe flag
  std::vector<Flag> flags;          // most severe first, then in the result's order
};

// A check, or a whole database, that the snapshot holds no result for.
struct Gap {
  std::string check;                // empty: the database could not be visited
  const DatabaseSection* database;  // null: the cluster
  bool failed;                      // it ran and failed; otherwise it did not run
  std::string code;                 // SQLSTATE of a server error
  std::string message;
};

struct Review {
  std::vector<Finding> findings;  // most severe first
  std::vector<Gap> gaps;
  std::array<size_t, kSeverities> counts{};  // findings by severity
};

Review review(const Document& doc);

// "Findings: 2 critical, 5 warnings, 3 suggestions, 4 information"
std::string countsLine(const Review& r);

}  // namespace inspect
