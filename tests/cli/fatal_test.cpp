// SPDX-License-Identifier: Apache-2.0
#include "cli/fatal.hpp"

#include <gtest/gtest.h>

#include "support/child.hpp"

namespace {

// Fatal messages carry server and service texts: control characters never
// reach the terminal.
TEST(Fatal, EscapesControlCharacters) {
  auto r = testsupport::runChild([] { cli::fatal("upload failed: 400 Bad Request: old\x1b]0;x\a"); }, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brivane-ostrel: upload failed: 400 Bad Request: old\\x1b]0;x\\a\n");
}

}  // namespace
