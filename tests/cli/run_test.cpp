// SPDX-License-Identifier: Apache-2.0
#include "cli/run.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/child.hpp"

namespace {

// A fatal error is reported and handed back to main as the status; the run
// itself never ends the process.
TEST(Run, ReturnsTheStatusOfAFatalError) {
  auto r = testsupport::runChild(
      [] {
        char* argv[] = {const_cast<char*>("brivane-ostrel"), const_cast<char*>("-upload"),
                        const_cast<char*>("-email"), const_cast<char*>("ops")};
        std::printf("returned %d\n", cli::run(4, argv));
      },
      "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "returned 1\n");
  EXPECT_EQ(r.err, "brivane-ostrel: -upload needs -email: the report link is sent to that address\n");
}

}  // namespace
