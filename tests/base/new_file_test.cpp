// SPDX-License-Identifier: Apache-2.0
#include "base/new_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Whatever holds a name, a file or a directory, keeps it: the new file takes
// the next free name, and nothing else is left behind.
TEST(WriteNewFile, TakesTheFirstFreeNameAndReplacesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> files, dirs;  // there before the write
    std::string want;
  } cases[] = {
      {"free", {}, {}, "x.json"},
      {"taken", {"x.json"}, {}, "x-2.json"},
      {"several taken, a directory among them", {"x.json", "x-2.json"}, {"x-3.json"}, "x-4.json"},
      {"a gap", {"x.json", "x-3.json"}, {}, "x-2.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    for (const std::string& f : c.files) std::ofstream(dir / f) << "old " << f;
    for (const std::string& d : c.dirs) fs::create_directory(dir / d);
    auto pathFor = [&](int n) { return dir / (n == 1 ? "x.json" : "x-" + std::to_string(n) + ".json"); };

    auto written = base::writeNewFile(pathFor, "new");
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(*written, dir / c.want);
    EXPECT_EQ(readAll(*written), "new");
    struct stat st {};
    ASSERT_EQ(::stat(written->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const std::string& f : c.files) EXPECT_EQ(readAll(dir / f), "old " + f);
    std::vector<std::string> want = c.files;
    want.insert(want.end(), c.dirs.begin(), c.dirs.end());
    want.push_back(c.want);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(dir.path()), want);
  }
}

TEST(WriteNewFile, FailsCleanly) {
  testsupport::TempDir dir;
  std::ofstream(dir / "file") << "x";
  auto written = base::writeNewFile([&](int) { return dir / "file/x.json"; }, "data");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "open " + (dir / "file/x.json") + ": not a directory");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"file"});
}
