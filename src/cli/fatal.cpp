// SPDX-License-Identifier: Apache-2.0
#include "cli/fatal.hpp"

#include <cstdlib>

#include "base/program.hpp"

namespace cli {

void fatal(const std::string& msg) {
  base::printError(base::kProgramName, msg);
  std::exit(1);
}

}  // namespace cli
