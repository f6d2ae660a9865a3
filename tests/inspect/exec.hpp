// SPDX-License-Identifier: Apache-2.0
#pragma once
// Running a program of the machine, or the inspector, as a child process.
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child.hpp"

namespace inspecttest {

// Runs argv[0] with argv in dir, with exactly the environment env.
inline testsupport::ChildResult execIn(std::vector<std::string> argv, std::vector<std::string> env,
                                       const std::string& dir = ".") {
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
  };
  std::vector<char*> args = pointers(argv), envp = pointers(env);
  return testsupport::runChild(
      [&] {
        if (chdir(dir.c_str()) == 0) execve(args[0], args.data(), envp.data());
        _exit(127);
      },
      "");
}

// The built inspector with args, in dir.
inline testsupport::ChildResult inspectIn(const std::string& dir, std::vector<std::string> args,
                                          std::vector<std::string> env = {}) {
  args.insert(args.begin(), OSTREL_INSPECT_BINARY);
  return execIn(std::move(args), std::move(env), dir);
}

}  // namespace inspecttest
