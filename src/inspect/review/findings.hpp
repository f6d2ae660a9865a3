// SPDX-License-Identifier: Apache-2.0
#pragma once
// review/: the rules of every check, their judges by area, thresholds, configuration, fixes.
//
// What a snapshot means for the operator: the review of a document by the
// rules of every check, as findings (one a check and grade, over every
// database), the findings the configuration hides, the checks that found
// nothing, and the checks the snapshot holds no result for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/review/config.hpp"
#include "inspect/read/document.hpp"
#include "inspect/review/rules.hpp"

namespace inspect {

// A row a rule flagged, where it stands, and what to do about it. Its three
// texts share one buffer: a review can hold hundreds of thousands of rows.
class FlaggedRow {
 public:
  FlaggedRow(const DatabaseSection* database, const Table* table, size_t row, std::string_view object, std::string_view note,
             std::string_view fix, bool forThePrimary);

  const DatabaseSection* database;  // null: the cluster
  const Table* table;
  size_t row;
  // Read on a standby, where it cannot run: the fix is for the primary, and
  // commented out.
  bool forThePrimary;

  std::string_view object() const { return std::string_view(texts_).substr(0, noteAt_); }  // shop.public.audit_log
  std::string_view note() const { return std::string_view(texts_).substr(noteAt_, fixAt_ - noteAt_); }
  std::string_view fix() const { return std::string_view(texts_).substr(fixAt_); }  // SQL; empty when none

 private:
  uint32_t noteAt_, fixAt_;
  std::string texts_;  // object, note, fix
};

struct Finding {
  const CheckRule* rule;
  Severity severity;
  std::vector<FlaggedRow> rows;  // in the order of the databases and of each result
};

// A flagged row that an acknowledgement hides.
struct Hidden {
  const CheckRule* rule;
  Severity severity;
  std::string object;
  const Acknowledgement* by;
};

// A check, or a whole database, that the snapshot holds no result for.
struct Gap {
  std::string check;                           // empty: the database was not visited
  std::optional<std::string_view> database;    // none: the cluster
  bool failed;                                 // it ran and failed; otherwise it did not run
  std::string code;                            // SQLSTATE of a server error
  std::string message;
};

// Checks that flagged nothing in what they saw, but saw only part of what
// they judge, and why: the rights of the role, the databases not visited, a
// standby's statistics. Such a check never reads as having found nothing.
struct PartlySeen {
  std::vector<checks::Id> checks;
  std::string why;
};

// A check whose rows in one place all went unflagged for being under a
// threshold, with the line that says so.
struct UnderThresholds {
  const CheckRule* rule;
  const DatabaseSection* database;  // null: the cluster
  std::string note;
};

struct Review {
  std::vector<Finding> findings;  // most severe first, then in catalogue order
  std::vector<Hidden> hidden;
  // Rows an acknowledgement hid until its last day, which has passed: they
  // are findings again, and the views say which acknowledgement ran out.
  std::vector<Hidden> expired;
  // Judged checks that ran, saw all they judge, and found nothing worth a
  // look, not even rows under a threshold.
  std::vector<checks::Id> healthy;
  std::vector<PartlySeen> partlySeen;
  std::vector<UnderThresholds> underThresholds;
  std::vector<Gap> gaps;
  std::array<size_t, kSeverities> counts{};  // findings by severity
};

// The databases a finding's rows stand in, in order; null for the cluster.
std::vector<const DatabaseSection*> databasesOf(const Finding& f);

// The fix SQL of a finding's first maxRows rows, as one script for psql:
// each database's rows after a \connect to it, and a reload after settings
// changed with ALTER SYSTEM; "" when no row has one.
std::string fixScript(const Finding& f, size_t maxRows = SIZE_MAX);
// The same script a line at a time (each without its line break), for
// views that write it as they go: the script of 100,000 rows takes
// megabytes.
void forEachFixLine(const Finding& f, const std::function<void(std::string_view)>& line, size_t maxRows = SIZE_MAX);

// today (YYYY-MM-DD) decides which acknowledgements are still in force.
// config and doc must outlive the review, which points into both.
Review review(const Document& doc, const Config& config, std::string_view today);
// By the default thresholds, without acknowledgements.
Review review(const Document& doc);

// "Findings: 2 critical, 5 warnings, 3 suggestions, 4 information"
std::string countsLine(const Review& r);

// Today's date on this machine, YYYY-MM-DD.
std::string localToday();

}  // namespace inspect
