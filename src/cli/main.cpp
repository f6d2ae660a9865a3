// SPDX-License-Identifier: Apache-2.0
#include "base/program.hpp"
#include "cli/run.hpp"

int main(int argc, char** argv) {
  return base::exitOnException(base::kProgramName, [&] { return cli::run(argc, argv); });
}
