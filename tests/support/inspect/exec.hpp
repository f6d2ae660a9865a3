// SPDX-License-Identifier: Apache-2.0
#pragma once
// Running the built inspector as a child process.
#include <string>
#include <vector>

#include "support/child.hpp"

namespace inspecttest {

// The built inspector with args, in dir, with exactly the environment env.
inline testsupport::ChildResult inspectIn(const std::string& dir, const std::vector<std::string>& args,
                                          const std::vector<std::string>& env = {}) {
  return testsupport::runProgramAt(OSTREL_INSPECT_BINARY, args, env, dir, "");
}

}  // namespace inspecttest
