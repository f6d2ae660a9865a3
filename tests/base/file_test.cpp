// SPDX-License-Identifier: Apache-2.0
#include "base/file.hpp"
#include "base/file_source.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

class FileTest : public testing::Test {
 protected:
  std::string read(const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempDir tmp;
  std::string dir = tmp.path();
};

mode_t modeOf(const std::string& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(FileTest, MkdirAllCreatesParentsAndAcceptsExisting) {
  mode_t old = ::umask(022);
  EXPECT_TRUE(base::mkdirAll(dir + "/a/b/c", 0755));
  EXPECT_TRUE(base::mkdirAll(dir + "/a/b/c/", 0755));
  EXPECT_TRUE(base::mkdirAll(dir + "/x/../y", 0755));
  ::umask(old);
  EXPECT_TRUE(fs::is_directory(dir + "/a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir + "/y"));
  EXPECT_EQ(modeOf(dir + "/a/b"), 0755u);

  std::ofstream(dir + "/file") << "x";
  for (const char* p : {"/file", "/file/sub"}) {
    auto made = base::mkdirAll(dir + p, 0755);
    ASSERT_FALSE(made) << p;
    EXPECT_EQ(made.error().text(), "mkdir " + dir + "/file: not a directory");
  }
}

TEST_F(FileTest, WriteFileAtomicWritesAndReplaces) {
  const std::string p = dir + "/x.json";
  ASSERT_TRUE(base::writeFileAtomic(p, "first"));
  EXPECT_EQ(read(p), "first");
  EXPECT_EQ(modeOf(p), 0600u);
  ::chmod(p.c_str(), 0644);
  ASSERT_TRUE(base::writeFileAtomic(p, std::string(100000, 'z')));
  EXPECT_EQ(read(p), std::string(100000, 'z'));
  EXPECT_EQ(modeOf(p), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"x.json"});
}

TEST_F(FileTest, WriteFileAtomicFailsCleanly) {
  std::ofstream(dir + "/file") << "x";
  auto written = base::writeFileAtomic(dir + "/file/x.json", "data");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "open " + dir + "/file/x.json: not a directory");

  // A directory in the way: the rename fails and the temporary file goes.
  fs::create_directory(dir + "/taken.json");
  fs::create_directory(dir + "/taken.json/inner");
  written = base::writeFileAtomic(dir + "/taken.json", "data");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text().rfind("rename " + dir + "/taken.json: ", 0), 0u) << written.error().text();
  EXPECT_EQ(names(), (std::vector<std::string>{"file", "taken.json"}));
}

// A writer over an existing file, in a child process of its own (for its
// umask and file size limit): the file is untouched until the commit, which
// replaces it whole with the final mode; without a commit, or after an
// error, the old file stays and no temporary file is left.
TEST_F(FileTest, AtomicFileWriterReplacesWholeOrNotAtAll) {
  // Small pieces that fill the buffer many times over, and one larger than it.
  std::vector<std::string> pieces(3000, std::string(99, 'p') + "\n");
  pieces.push_back(std::string(200000, 'b'));
  pieces.push_back("end");
  std::string whole;
  for (const std::string& p : pieces) whole += p;
  const struct {
    const char* name;
    bool commit;
    rlim_t sizeLimit;  // RLIM_INFINITY, or a stand-in for a full disk
    std::string error;
  } cases[] = {
      {"commit", true, RLIM_INFINITY, ""},
      {"abandon", false, RLIM_INFINITY, ""},
      {"write error", true, 100000, "write " + dir + "/page.html: file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + "/page.html";
    ASSERT_TRUE(base::writeFileAtomic(target, "old", 0644));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::umask(077);
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.sizeLimit, c.sizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      int code = [&] {
        base::AtomicFileWriter out(target, 0640);
        for (const std::string& p : pieces) out.append(p);
        if (read(target) != "old") return 3;
        if (!c.commit) return 0;
        auto committed = out.commit();
        return (committed ? "" : committed.error().text()) == c.error ? 0 : 4;
      }();
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    bool replaced = c.commit && c.error.empty();
    EXPECT_EQ(read(target), replaced ? whole : "old");
    EXPECT_EQ(modeOf(target), replaced ? 0640u : 0644u);
    EXPECT_EQ(names(), std::vector<std::string>{"page.html"});
  }
}

// A run ended by a signal while it writes leaves no temporary file behind and
// still dies by that signal; a signal the process ignores stays ignored.
TEST_F(FileTest, InterruptedWriteLeavesNothingBehind) {
  const struct {
    int sig;
    bool ignored;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  const std::string big(128 << 20, 'x');  // long enough to be caught in the middle
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.sig) << (c.ignored ? " (ignored)" : ""));
    const std::string target = dir + "/snap.json";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.ignored) ::signal(c.sig, SIG_IGN);
      _exit(base::writeFileAtomic(target, big) ? 0 : 2);
    }
    // Signal as soon as the temporary file shows.
    for (int i = 0; i < 20000 && names().empty(); ++i) ::usleep(100);
    ASSERT_FALSE(names().empty()) << "the write never started";
    ::kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(names(), std::vector<std::string>{"snap.json"});
      fs::remove(target);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
      EXPECT_EQ(names(), std::vector<std::string>{});
    }
  }
}

TEST(ReadFile, ErrorsNameTheOperationAndThePath) {
  testsupport::TempDir dir;
  auto missing = base::readFile(dir / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "open " + (dir / "none.json") + ": no such file or directory");

  auto directory = base::readFile(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().text(), "read " + dir.path() + ": is a directory");

  std::string big(300000, 'x');
  std::ofstream(dir / "big") << big;
  auto read = base::readFile(dir / "big");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, big);
}

// Files of settings: a regular file up to the limit, nothing else, and no
// wait on a FIFO that no one writes.
TEST(ReadSettingsFile, RegularFilesWithinTheLimitOnly) {
  testsupport::TempDir dir;
  std::ofstream(dir / "full") << std::string(base::kMaxSettingsFile, 'x');
  std::ofstream(dir / "over") << std::string(base::kMaxSettingsFile + 1, 'x');
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto full = base::readSettingsFile(dir / "full");
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full->size(), base::kMaxSettingsFile);
  const std::pair<std::string, std::string> refused[] = {
      {dir / "over", dir / "over" + ": larger than 1 MiB, more than a file of settings holds"},
      {dir / "fifo", dir / "fifo" + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir.path(), dir.path() + ": not a regular file"},
      {dir / "none", "open " + (dir / "none") + ": no such file or directory"},
  };
  for (const auto& [path, error] : refused) {
    auto got = base::readSettingsFile(path);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().text(), error);
  }
}

// A file that grows while it is read is read to the size it had when it was
// opened.
TEST(FileSource, EndsAtTheSizeSeenWhenOpened) {
  testsupport::TempDir dir;
  std::ofstream(dir / "grows") << std::string(1000, 'a');
  base::FileSource source(dir / "grows");
  std::ofstream(dir / "grows", std::ios::app) << std::string(3 * base::kSourcePiece, 'b');
  size_t read = 0;
  for (std::string_view piece; !(piece = source.next()).empty();) read += piece.size();
  EXPECT_EQ(read, 1000u);
  EXPECT_FALSE(source.error());
}
