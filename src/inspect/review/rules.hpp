// SPDX-License-Identifier: Apache-2.0
#pragma once
// The inspector's side of the check catalogue: for every check a title,
// why it matters, what to do, what a row names, and the rule that judges
// its rows and writes the SQL that mends each.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/catalogue.hpp"
#include "inspect/review/context.hpp"
#include "inspect/read/document.hpp"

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
  std::string fix;   // SQL that mends it (lines, "--" comments); empty when SQL cannot
};

// What a judge made of a check's rows: each row that deserves the
// operator's attention, handed on as it is flagged (a check may flag
// 100,000 rows: each is placed at once, never held twice), and where rows
// went unflagged only for being under a threshold, a line that says so
// ("3 tables without a primary key, all under 10 MiB"): such a check saw
// something, and never reads as having found nothing.
class Verdict {
 public:
  explicit Verdict(std::function<void(Flag)> place) : place_(std::move(place)) {}
  void flag(Flag f) {
    ++flags_;
    place_(std::move(f));
  }
  size_t flags() const { return flags_; }
  std::string underThresholds;

 private:
  std::function<void(Flag)> place_;
  size_t flags_ = 0;
};

using Judge = void (*)(const Context& ctx, const Table& rows, Verdict& out);

struct CheckRule {
  checks::Id id;
  std::string_view title;
  std::string_view why;     // one line: why it matters
  std::string_view action;  // one line: what to do
  // The columns whose texts, joined by ".", name what a row concerns (for a
  // database check, after the database's name): shop.public.audit_log.
  std::span<const std::string_view> object;
  // Its findings rest on counters that a statistics reset starts again.
  bool countsActivity = false;
  // An inventory: shown, never judged. Every other check has its judge in
  // the file of its area (judges_*.cpp).
  bool inventory = false;

  std::string_view name() const { return checks::name(id); }
};

// What a check's rows say when they come from a standby, which replays the
// primary's catalogue and counts its own statistics of use.
enum class OnStandby {
  Own,               // the standby's own state: judged there, and its fixes run there
  PrimaryCatalogue,  // the primary's catalogue: judged, but a fix must run on the primary
  NotJudged,         // statistics of use the primary counts apart: judged on the primary only
};
OnStandby onStandby(checks::Id check);

// Every check's rule, in catalogue order.
std::span<const CheckRule> checkRules();
const CheckRule& ruleOf(checks::Id check);

// What row r of a check's result concerns, for acknowledgements and for
// telling findings apart: the rule's object columns joined by ".".
std::string objectName(const CheckRule& rule, const Table& t, size_t row);

}  // namespace inspect
