// SPDX-License-Identifier: Apache-2.0
// The client's side of a whole session against a hostile server: the input,
// after one byte of settings, is every byte the server sends. A thread plays
// the server on a Unix-domain socket: it sends the bytes, ends its side and
// reads whatever the client writes until the client closes. The client is the
// real Conn: the startup exchange with password authentication, then a batch
// of three queries sent at once and a query on its own, each answer read to
// its ReadyForQuery, and the orderly close.
//
// Settings byte: bit 0 gives the client a password; bits 1-2 and 3-4 choose
// the result budgets of the answers (none, 0, 512 bytes, 4 KiB), taken in
// turn.
//
// Beyond crashes: every result must be the one its own query was answered
// with (answer_model.hpp), and must read back from its JSON form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "answer_model.hpp"
#include "pg/conn.hpp"
#include "pg/result.hpp"
#include "script_server.hpp"
#include "snapshot/result_json.hpp"

namespace {

// What the collector does with a result: reads every value in every way and
// writes it into the snapshot.
void use(const pg::Result& r) {
  for (const pg::Row& row : r.rows) {
    for (const std::string& col : r.cols) {
      (void)row.str(col);
      (void)row.integer(col);
      (void)row.boolean(col);
      (void)row.has(col);
    }
  }
  std::string json = snapshot::resultJson(r);
  // The hint sizes buffers; escapes may only add to it.
  if (json.size() < snapshot::resultJsonSize(r, 0)) {
    std::fprintf(stderr, "resultJsonSize %zu above the written %zu bytes\n", snapshot::resultJsonSize(r, 0), json.size());
    std::abort();
  }
  pg::Result back;
  if (!snapshot::readResult(back, json)) {
    std::fprintf(stderr, "written result does not read back\n");
    std::abort();
  }
}

constexpr size_t kBudgets[] = {SIZE_MAX, 0, 512, 4096};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t settings = data[0];
  const std::string_view script(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<fuzz::AnswerShape> answers = fuzz::answerShapes(script);
  const pg::ConnConfig cfg = fuzz::ScriptServer::get().next(script, settings & 1);
  {
    auto conn = pg::Conn::connect(cfg);
    if (conn) {
      (void)conn->params();
      const std::string batch[] = {"select 1", "select 2", "select 3"};
      int turn = 0;
      auto budget = [&] { return kBudgets[settings >> (1 + 2 * (turn++ % 2)) & 3]; };
      size_t answer = 0;
      conn->queryBatch(batch, budget, [&](base::Expected<pg::Result> r) {
        if (r) {
          fuzz::checkAnswer(answers, answer, *r);
          use(*r);
        }
        ++answer;
      });
      if (auto r = conn->query("select 4", budget())) {
        fuzz::checkAnswer(answers, answer, *r);
        use(*r);
      }
    }
  }
  fuzz::ScriptServer::get().waitServed();
  return 0;
}
