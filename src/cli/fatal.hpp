#pragma once
// Ending the program on an error it cannot go on from.
#include <functional>
#include <string>

namespace cli {

// Prints "brivane-ostrel: " + msg on standard error and exits with status 1.
[[noreturn]] void fatal(const std::string& msg);

// Runs body and returns its exit status. An exception that escapes it (above
// all, memory running out) ends the program through fatal, never by abort.
int exitOnException(const std::function<int()>& body);

}  // namespace cli
