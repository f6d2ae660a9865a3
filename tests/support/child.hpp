// SPDX-License-Identifier: Apache-2.0
#pragma once
// Running a piece of the program in a child process, as the program's own
// standard streams and exit status see it.
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
  int status = -1;  // exit status; fn returning counts as 0
  std::string out;
  std::string err;
  std::string unread;  // what the child left of its standard input
};

// Runs fn in a forked child whose standard input holds input and then ends.
ChildResult runChild(const std::function<void()>& fn, const std::string& input);

// Runs the program at path with args in directory dir, with exactly the
// environment env ("NAME=value" entries, nothing inherited) and input on its
// standard input.
ChildResult runProgramAt(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& dir, const std::string& input);

// runProgramAt for the built program (OSTREL_BINARY).
ChildResult runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& dir, const std::string& input);

}  // namespace testsupport
