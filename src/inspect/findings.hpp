// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a snapshot means for the operator: one table that gives every check
// a title, why it matters, what to do and a rule that judges its rows; and
// the review of a snapshot by that table.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "inspect/document.hpp"

namespace inspect {

// Most severe first; the order of every list of findings.
enum class Severity { Critical, Warning, Suggestion, Information };
constexpr size_t kSeverities = 4;

// "critical", "warning", "suggestion", "information".
std::string_view severityName(Severity s);

// One row that a rule picked out, with what it found there.
struct Flag {
  size_t row;
  Severity severity;
  std::string note;  // may be empty: the row speaks for itself
};

// What a rule may consult besides its own rows.
class Context {
 public:
  explicit Context(const Snapshot& s);
  const Snapshot& snapshot() const { return snap_; }
  // A server setting's value as pg_settings shows it, when collected.
  std::optional<std::string_view> setting(std::string_view name) const;
  std::optional<int64_t> settingInteger(std::string_view name) const;
  // A setting's value in bytes (its value times its unit, such as 8kB).
  std::optional<int64_t> settingBytes(std::string_view name) const;

 private:
  struct SettingRow {
    std::string_view value;
    std::string_view unit;
  };
  const Snapshot& snap_;
  std::unordered_map<std::string_view, SettingRow> settings_;
};

// Flags the rows of a check's result that deserve the operator's attention.
using Judge = void (*)(const Context& ctx, const Table& rows, std::vector<Flag>& flags);

enum class Scope { Cluster, Database };

struct CheckRule {
  std::string_view name;  // the check's key in the snapshot
  Scope scope;
  std::string_view title;
  std::string_view why;     // one line: why it matters
  std::string_view action;  // one line: what to do
  Judge judge;              // null for inventory: shown, never a finding
};

// Every check the collector runs, cluster checks first, in its order.
std::span<const CheckRule> checkRules();
// The rule of that check, or null for a name the collector does not write.
const CheckRule* findRule(std::string_view name);

struct Finding {
  const CheckRule* rule;
  const Database* database;  // null: the cluster
  const Table* table;
  Severity severity;         // of its most severe flag
  std::vector<Flag> flags;   // most severe first, then in the result's order
};

// A check, or a whole database, that the snapshot holds no result for.
struct Gap {
  std::string check;         // empty: the database could not be visited
  const Database* database;  // null: the cluster
  bool failed;               // it ran and failed; otherwise it did not run
  std::string code;          // SQLSTATE of a server error
  std::string message;
};

struct Review {
  std::vector<Finding> findings;  // most severe first
  std::vector<Gap> gaps;
  std::array<size_t, kSeverities> counts{};  // findings by severity
};

Review review(const Snapshot& s);

// "Findings: 2 critical, 5 warnings, 3 suggestions, 4 information"
std::string countsLine(const Review& r);

}  // namespace inspect
