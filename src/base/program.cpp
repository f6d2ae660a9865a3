// SPDX-License-Identifier: Apache-2.0
#include "base/program.hpp"

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "base/quote.hpp"

namespace base {

void printError(std::string_view program, std::string_view message) {
  std::cout.flush();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), terminalSafe(message).c_str());
}

int reportFatal(std::string_view program, std::string_view message) {
  printError(program, message);
  return 1;
}

int exitOnException(std::string_view program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return reportFatal(program, "out of memory");
  } catch (const std::exception& e) {
    return reportFatal(program, std::string("internal error: ") + e.what());
  } catch (...) {
    return reportFatal(program, "internal error");
  }
}

}  // namespace base
