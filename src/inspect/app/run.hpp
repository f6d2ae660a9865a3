// SPDX-License-Identifier: Apache-2.0
#pragma once
// app/: the program itself: its options, what it runs, the files it writes.
//
// The inspector's run sequence: options, reading the snapshot, the view.
#include <string>
#include <vector>

namespace inspect {

inline constexpr const char* kProgram = "brivane-ostrel-inspect";

// Runs the program with args (those after the program name) and returns
// its exit status: 0 done, 1 the snapshot could not be read (over a fleet:
// none of its snapshots), the output not written, or the view shows a
// finding of the grade of -fail-on, 2 a usage
// error or a bad configuration. With -format nagios anywhere on the line, the
// plugin's state: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (the snapshot
// unreadable or too old, the command line or the configuration refused).
int run(const std::vector<std::string>& args);

}  // namespace inspect
