// SPDX-License-Identifier: Apache-2.0
#include "base/program.hpp"
#include "inspect/app/run.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return base::exitOnException(inspect::kProgram, [&] { return inspect::run(args); });
}
