#include "cmd/run.hpp"

#include <cstdio>

namespace cmd {

int Main(int, char**) {
  std::fputs("brivane-ostrel: not built yet\n", stderr);
  return 1;
}

}  // namespace cmd
