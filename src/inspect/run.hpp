#pragma once
// The inspector's run sequence: options, reading the snapshot, the view.
#include <string>
#include <vector>

namespace inspect {

inline constexpr const char* kProgram = "brivane-ostrel-inspect";

// Runs the program with args (those after the program name) and returns
// its exit status: 0 done, 1 the snapshot could not be read or the view
// not written, 2 a usage error.
int run(const std::vector<std::string>& args);

// Runs body and returns its exit status; an exception that escapes it
// (memory running out) ends the program with a message and status 1.
int exitOnException(int (*body)(const std::vector<std::string>&), const std::vector<std::string>& args);

}  // namespace inspect
