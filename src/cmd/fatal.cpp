#include "cmd/fatal.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cmd/options.hpp"

namespace cmd {

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string msg(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::vsnprintf(msg.data(), msg.size() + 1, format, again);
  va_end(again);
  // Whatever went to standard output comes first.
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", kProgram, msg.c_str());
  std::exit(1);
}

}  // namespace cmd
