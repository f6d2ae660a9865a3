// SPDX-License-Identifier: Apache-2.0
#include "collect/batch.hpp"

#include <algorithm>
#include <utility>

#include "base/number.hpp"
#include "pg/pg_error.hpp"

namespace collect {
namespace {

using snapshot::QResult;

// What is left of the run's budget.
size_t runLeft(const ResultBudget& budget) { return budget.perRun > budget.used ? budget.perRun - budget.used : 0; }

// The most a check's result may take: its own limit, or what is left of the
// run's when that is less.
size_t checkLimit(const ResultBudget& budget) { return std::min(runLeft(budget), budget.perCheck); }

// A check's answer as it is stored; a kept result or error counts against
// the run. The budget is as it was when the limit for this answer was taken.
QResult checkOutcome(base::Expected<pg::Result> res, ResultBudget& budget) {
  if (res) {
    budget.used += pg::resultBytes(*res);
    return std::move(*res);
  }
  if (res.error().kind() == base::Error::Kind::TooLarge) {
    std::string why = runLeft(budget) < budget.perCheck
                          ? "the results of this run would pass " + base::binarySize(budget.perRun)
                          : "more than " + base::binarySize(budget.perCheck) + " for one check";
    return std::unexpected(snapshot::QError{"", keepText(tooLargeFor(res.error(), why).text(), budget)});
  }
  if (const pg::PgError* pe = pg::findPgError(res.error())) {
    return std::unexpected(snapshot::QError{pe->code, keepText(pe->message, budget)});
  }
  return std::unexpected(snapshot::QError{"", keepText(res.error().text(), budget)});
}

}  // namespace

std::string keepText(std::string_view text, ResultBudget& budget) {
  std::string kept = pg::cutText(text, runLeft(budget));
  budget.used += kept.size();
  return kept;
}

base::Error tooLargeFor(const base::Error& e, std::string_view why) {
  if (e.text() != pg::kResultTooLarge) return e;
  return base::Error(std::string(pg::kResultTooLarge) + ": " + std::string(why), base::Error::Kind::TooLarge);
}

QResult runCheck(pg::Conn& c, std::string_view sql, ResultBudget& budget) {
  return checkOutcome(c.query(sql, checkLimit(budget)), budget);
}

BatchAnswers runBatch(pg::Conn& c, const std::vector<CheckSql>& checks, ResultBudget& budget, snapshot::Results& into,
                      const BatchFrame& frame) {
  std::vector<std::string> sqls;
  size_t first = frame.setUp.empty() ? 0 : 1;  // the index of the first check's answer
  if (first) sqls.emplace_back(frame.setUp);
  for (const CheckSql& check : checks) sqls.push_back(check.sql);
  if (!frame.tail.empty()) sqls.emplace_back(frame.tail);
  BatchAnswers out{{}, std::nullopt};
  size_t next = 0;
  c.queryBatch(
      sqls,
      [&] {
        if (next < first) return size_t{0};  // rows to a SET are dropped as they come, as exec drops them
        return next - first < checks.size() ? checkLimit(budget) : frame.tailLimit;
      },
      [&](base::Expected<pg::Result> res) {
        size_t at = next++;
        if (at < first) {
          if (!res && res.error().kind() != base::Error::Kind::TooLarge) out.setUp = base::fail(std::move(res.error()));
        } else if (!out.setUp) {
          // Behind a set-up that failed: read, never kept.
        } else if (at - first < checks.size()) {
          into.insert_or_assign(checks[at - first].name, checkOutcome(std::move(res), budget));
        } else {
          out.tail = std::move(res);
        }
      });
  return out;
}

}  // namespace collect
