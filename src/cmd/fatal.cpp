#include "cmd/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace cmd {

void fatal(const std::string& msg) {
  std::fprintf(stderr, "brivane-ostrel: %s\n", msg.c_str());
  std::exit(1);
}

}  // namespace cmd
