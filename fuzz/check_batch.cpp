// SPDX-License-Identifier: Apache-2.0
// The checks of a database as one batch (collect::runBatch), against a
// hostile server: the input, after one byte of settings, is every byte the
// server sends (script_server.hpp), the startup exchange first. The checks
// are named "c0" to "c3"; a query may ride at the end of the batch as the
// database list does.
//
// Settings byte: bits 0-1 give the number of checks less one; bit 2 adds the
// query at the end; bits 3-4 choose one check's budget (64 MiB, 0, 512 bytes,
// 4 KiB) and bits 5-6 the run's (512 MiB, 0, 1 KiB, 8 KiB); bit 7 gives the
// client a password.
//
// Beyond crashes: every check has exactly one outcome, under its own name,
// and a result stored there is the answer to that check's own query
// (answer_model.hpp); the query at the end gets the answer after the
// checks'; the budget has counted exactly the results and error texts kept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "answer_model.hpp"
#include "collect/collect.hpp"
#include "script_server.hpp"

namespace fuzz {

constexpr size_t kCheckBudgets[] = {size_t{64} << 20, 0, 512, 4096};
constexpr size_t kRunBudgets[] = {size_t{512} << 20, 0, 1024, 8192};

[[noreturn]] void misfiled(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The bytes the stored outcomes hold, as the budget counts them.
size_t keptBytes(const snapshot::Results& into) {
  size_t n = 0;
  for (const auto& [name, outcome] : into) n += outcome ? pg::resultBytes(*outcome) : outcome.error().message.size();
  return n;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<fuzz::AnswerShape> answers = fuzz::answerShapes(script);
  const pg::ConnConfig cfg = fuzz::ScriptServer::get().next(script, settings & 0x80);
  {
    auto conn = pg::Conn::connect(cfg);
    if (conn) {
      std::vector<collect::CheckSql> checks;
      for (int i = 0; i <= (settings & 3); ++i) checks.push_back({"c" + std::to_string(i), "select " + std::to_string(i)});
      const bool tail = settings & 4;
      collect::ResultBudget budget{fuzz::kCheckBudgets[settings >> 3 & 3], fuzz::kRunBudgets[settings >> 5 & 3], 0};
      snapshot::Results into;
      auto last = collect::runBatch(*conn, checks, budget, into, {.tail = tail ? "select list" : "", .tailLimit = 4096}).tail;

      if (into.size() != checks.size()) fuzz::misfiled("a check has no outcome, or an outcome no check");
      for (size_t k = 0; k < checks.size(); ++k) {
        auto it = into.find(checks[k].name);
        if (it == into.end()) fuzz::misfiled("a check's outcome is missing");
        if (it->second) fuzz::checkAnswer(answers, k, *it->second);
      }
      if (last.has_value() != tail) fuzz::misfiled("the answer at the end is missing or extra");
      if (last && *last) fuzz::checkAnswer(answers, checks.size(), **last);
      if (budget.used != fuzz::keptBytes(into)) fuzz::misfiled("the budget does not count what was kept");
    }
  }
  fuzz::ScriptServer::get().waitServed();
  return 0;
}
