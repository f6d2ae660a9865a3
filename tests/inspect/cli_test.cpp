// brivane-ostrel-inspect as an operator runs it: standard output, standard
// error and exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace {

const std::string kFixtures = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<char*> argvOf(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Runs the inspector in dir with exactly the environment env.
testsupport::childResult inspect(const std::vector<std::string>& args, const std::string& dir,
                                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> argTexts = {OSTREL_INSPECT_BINARY};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = env;
  std::vector<char*> argv = argvOf(argTexts), envp = argvOf(envTexts);
  return testsupport::runChild(
      [&] {
        if (chdir(dir.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
        _exit(127);
      },
      "");
}

// What the inspector writes when its standard output is a terminal.
std::string onTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> argTexts = {OSTREL_INSPECT_BINARY};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = env;
  std::vector<char*> argv = argvOf(argTexts), envp = argvOf(envTexts);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  return out;
}

// The text without the colour sequences the view itself writes.
std::string withoutColours(const std::string& s) {
  return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*m"), "");
}

TEST(InspectCommand, TerminalViewOfTheDemoSnapshot) {
  const std::string want = slurp(kFixtures + "demo.txt");
  ASSERT_FALSE(want.empty());
  testsupport::TempDir dir;
  // Standard output is a file here: no colour unless asked for.
  for (const std::vector<std::string>& args : {std::vector<std::string>{kFixtures + "demo.json"},
                                               {"-color", "never", kFixtures + "demo.json"}}) {
    auto r = inspect(args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, want);
  }
  auto coloured = inspect({"-color=always", kFixtures + "demo.json"}, dir.path(), {"NO_COLOR=1"});
  EXPECT_EQ(coloured.status, 0);
  EXPECT_NE(coloured.out.find("\x1b[1;31mCRITICAL"), std::string::npos);
  // The snapshot's own escape sequences never reach the terminal raw.
  EXPECT_EQ(withoutColours(coloured.out), want);
}

TEST(InspectCommand, ColourOnATerminalUnlessNoColorIsSet) {
  const std::string demo = kFixtures + "demo.json";
  auto coloured = [](const std::string& out) { return out.find("\x1b[1;31m") != std::string::npos; };
  EXPECT_TRUE(coloured(onTerminal({demo}, {})));
  EXPECT_TRUE(coloured(onTerminal({demo}, {"NO_COLOR="})));
  EXPECT_FALSE(coloured(onTerminal({demo}, {"NO_COLOR=1"})));
  EXPECT_FALSE(coloured(onTerminal({"-color", "never", demo}, {})));
}

TEST(InspectCommand, UsageErrorsExitWithStatusTwo) {
  testsupport::TempDir dir;
  auto help = inspect({"-h"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  const std::string& usage = help.err;
  EXPECT_TRUE(usage.starts_with("brivane-ostrel-inspect 1.0.0 \u2013 ")) << usage;
  EXPECT_NE(usage.find("\nUsage: brivane-ostrel-inspect [-color auto|always|never] SNAPSHOT.json\n"),
            std::string::npos)
      << usage;

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "missing the snapshot file"},
      {{"a.json", "b.json"}, "expected one snapshot file, got 2 arguments (flags go before the file)"},
      {{"a.json", "-color", "never"}, "expected one snapshot file, got 3 arguments (flags go before the file)"},
      {{"-color", "blue", "a.json"}, "invalid value \"blue\" for flag -color: want auto, always or never"},
      {{"-color=", "a.json"}, "invalid value \"\" for flag -color: want auto, always or never"},
      {{"-colour", "never", "a.json"}, "flag provided but not defined: -colour"},
      {{"-color"}, "flag needs an argument: -color"},
      {{"-version=maybe"}, "invalid boolean value \"maybe\" for -version: parse error"},
  };
  for (const Case& c : cases) {
    auto r = inspect(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + usage);
  }

  auto version = inspect({"-version", "ignored.json"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brivane-ostrel-inspect 1.0.0\n");
}

TEST(InspectCommand, UnreadableSnapshotsExitWithStatusOne) {
  testsupport::TempDir dir;
  std::string demo = slurp(kFixtures + "demo.json");
  std::ofstream(dir / "cut.json") << demo.substr(0, demo.size() / 2);
  std::ofstream(dir / "list.json") << "[]";
  std::ofstream(dir / "escape.json") << R"({"format": 1, "meta": {}, "cluster": {"\u001b]0;x\u0007": 5}})";
  std::ofstream(dir / "-odd.json") << "{}";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the whole of standard error, or its start when it ends in ": "
  };
  const Case cases[] = {
      {{"missing.json"}, "brivane-ostrel-inspect: open missing.json: no such file or directory\n"},
      {{"."}, "brivane-ostrel-inspect: read .: is a directory\n"},
      {{"list.json"}, "brivane-ostrel-inspect: list.json: not a snapshot: the document is an array\n"},
      {{"cut.json"}, "brivane-ostrel-inspect: cut.json: cut off: "},
      // Texts of the file reach the terminal escaped.
      {{"escape.json"}, "brivane-ostrel-inspect: escape.json: cluster.\\x1b]0;x\\a: expected an object, found number\n"},
      // After "--" an argument that starts with "-" is the file.
      {{"-color=never", "--", "-odd.json"}, "brivane-ostrel-inspect: -odd.json: not a snapshot: no \"format\" member\n"},
  };
  for (const Case& c : cases) {
    auto r = inspect(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "");
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    } else {
      EXPECT_EQ(r.err, c.error);
    }
  }
}

}  // namespace
