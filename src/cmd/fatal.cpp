#include "cmd/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cmd/options.hpp"

namespace cmd {

void fatal(const std::string& msg) {
  // Whatever went to standard output comes first.
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", kProgram, msg.c_str());
  std::exit(1);
}

}  // namespace cmd
