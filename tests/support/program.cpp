// SPDX-License-Identifier: Apache-2.0
#include "support/program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testenv.hpp"

namespace fs = std::filesystem;

namespace testsupport {

std::vector<std::string> WorkDir::entries() const {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(path())) out.push_back(fs::relative(e.path(), path()).string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string WorkDir::read(const std::string& rel) const {
  std::ifstream in(path() + "/" + rel, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << rel;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WorkDir::write(const std::string& rel, const std::string& content) const {
  std::ofstream(path() + "/" + rel, std::ios::binary) << content;
}

ChildResult runIn(const WorkDir& wd, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::string& input) {
  std::vector<std::string> all = {"HOME=" + wd.path()};
  all.insert(all.end(), env.begin(), env.end());
  return runProgram(args, all, wd.path(), input);
}

std::vector<std::string> serverArgs(const std::string& host, const std::string& user) {
  return {"-host", host, "-port", testenv::fact("PGTEST_PORT"), "-user", user};
}

}  // namespace testsupport
