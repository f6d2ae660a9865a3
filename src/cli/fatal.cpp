#include "cli/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

#include "base/program.hpp"
#include "base/quote.hpp"

namespace cli {

void fatal(const std::string& msg) {
  // Whatever went to standard output comes first.
  std::cout.flush();
  std::fflush(stdout);
  // Messages carry server and service texts: no control sequence gets through.
  std::fprintf(stderr, "%s: %s\n", std::string(base::kProgramName).c_str(), base::terminalSafe(msg).c_str());
  std::exit(1);
}

int exitOnException(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    fatal("out of memory");
  } catch (const std::exception& e) {
    fatal(std::string("internal error: ") + e.what());
  } catch (...) {
    fatal("internal error");
  }
}

}  // namespace cli
