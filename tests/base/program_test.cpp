// SPDX-License-Identifier: Apache-2.0
#include "base/program.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "support/child.hpp"

namespace {

// Fatal messages carry server and service texts: control characters never
// reach the terminal, and the status is main's to return.
TEST(ReportFatal, EscapesControlCharactersAndGivesStatusOne) {
  auto r = testsupport::runChild(
      [] { std::exit(base::reportFatal(base::kProgramName, "upload failed: 400 Bad Request: old\x1b]0;x\a")); }, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brivane-ostrel: upload failed: 400 Bad Request: old\\x1b]0;x\\a\n");
}

// Whatever escapes the program's body ends it with a message and status 1,
// never with an abort.
TEST(ExitOnException, TurnsEscapesIntoFatalMessages) {
  const struct {
    const char* name;
    std::function<int()> body;
    int status;
    std::string err;
  } cases[] = {
      {"normal return", [] { return 2; }, 2, ""},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, 1, "brivane-ostrel: out of memory\n"},
      {"other exception", []() -> int { throw std::length_error("vector too long"); }, 1,
       "brivane-ostrel: internal error: vector too long\n"},
      {"not an exception type", []() -> int { throw 42; }, 1, "brivane-ostrel: internal error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = testsupport::runChild([&] { std::exit(base::exitOnException(base::kProgramName, c.body)); }, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
