// SPDX-License-Identifier: Apache-2.0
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

}  // namespace inspect
