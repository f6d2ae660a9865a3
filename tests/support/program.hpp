// SPDX-License-Identifier: Apache-2.0
#pragma once
// Running the built program as an operator would: in a throwaway working
// directory, with an environment that holds only what the test chose.
#include <string>
#include <vector>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace testsupport {

// A throwaway working directory for one run of the program.
class WorkDir : public TempDir {
 public:
  // Every file and directory below path(), relative to it, sorted.
  std::vector<std::string> entries() const;
  std::string read(const std::string& rel) const;
  void write(const std::string& rel, const std::string& content) const;
};

// Runs the program in wd. Its environment is HOME=wd (so no password file of
// the machine is read) followed by env; no PG* variable comes from outside.
ChildResult runIn(const WorkDir& wd, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  const std::string& input = "");

// "-host HOST -port PGTEST_PORT -user USER" for the primary test server.
std::vector<std::string> serverArgs(const std::string& host, const std::string& user);

}  // namespace testsupport
