#pragma once
// Running a piece of the program in a child process, as the program's own
// standard streams and exit status see it.
#include <functional>
#include <string>

namespace testsupport {

struct childResult {
  int status = -1;  // exit status; fn returning counts as 0
  std::string out;
  std::string err;
  std::string unread;  // what the child left of its standard input
};

// Runs fn in a forked child whose standard input holds input and then ends.
childResult runChild(const std::function<void()>& fn, const std::string& input);

}  // namespace testsupport
