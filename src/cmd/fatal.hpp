#pragma once
// Ending the program on an error that leaves nothing to do.
namespace cmd {

// Prints "brivane-ostrel: " and the printf-style message with a line break on
// standard error and exits with status 1.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cmd
