// SPDX-License-Identifier: Apache-2.0
#pragma once
// Running checks within the memory a run may keep of their results: one
// check, or many as one batch, each outcome kept or recorded as an error.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "pg/limits.hpp"
#include "snapshot/snapshot.hpp"

namespace collect {

// The memory the result sets of a run may hold (pg/limits.hpp says why): a
// check whose result would pass either limit is recorded as an error
// instead, and the run goes on. The texts of errors count too; what does not
// fit of them is cut.
struct ResultBudget {
  size_t perCheck = pg::kMaxCheckResult;
  size_t perRun = pg::kMaxRunResults;
  size_t used = 0;  // by the results and error texts kept so far
};

// A text the snapshot keeps, cut to what is left of the run's budget and
// counted against it.
std::string keepText(std::string_view text, ResultBudget& budget);

// The error of an answer refused for its size: the reason the wire client
// gave, else the limit it was read within (what names whose limit it is).
base::Error tooLargeFor(const base::Error& e, std::string_view why);

// Runs one check within the budget; a failure becomes the QResult's error.
snapshot::QResult runCheck(pg::Conn& c, std::string_view sql, ResultBudget& budget);

// A check ready to run: its name and its text.
struct CheckSql {
  std::string name;
  std::string sql;
};

// What goes around the checks of a batch: a statement that sets the
// session up, sent in the same flight before them (when it fails, no answer
// behind it is kept: those ran in a session that was not set up), and a
// query outside the checks after them, read within tailLimit and not
// counted in the budget.
struct BatchFrame {
  std::string_view setUp = {};
  std::string_view tail = {};
  size_t tailLimit = 0;
};

struct BatchAnswers {
  base::Expected<void> setUp;  // its outcome; fine where there was none
  std::optional<base::Expected<pg::Result>> tail;  // none where there was none, or the set-up failed
};

// Runs checks as runCheck does, but as one batch on c: one round trip for
// all. Each answer's limit is taken from the budget as the answers before it
// left it; each outcome is stored under its check's name.
BatchAnswers runBatch(pg::Conn& c, const std::vector<CheckSql>& checks, ResultBudget& budget, snapshot::Results& into,
                      const BatchFrame& frame = {});

}  // namespace collect
