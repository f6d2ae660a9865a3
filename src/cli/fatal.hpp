// SPDX-License-Identifier: Apache-2.0
#pragma once
// Ending the program on an error it cannot go on from.
#include <string>

namespace cli {

// Prints "brivane-ostrel: " + msg on standard error (base::printError) and
// exits with status 1.
[[noreturn]] void fatal(const std::string& msg);

}  // namespace cli
