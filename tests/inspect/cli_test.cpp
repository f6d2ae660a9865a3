// SPDX-License-Identifier: Apache-2.0
// brivane-ostrel-inspect as an operator runs it: standard output, standard
// error and exit status.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/inspect/exec.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::inspectIn;

const std::string kFixtures = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the inspector writes when its standard output is a terminal.
std::string onTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv = {const_cast<char*>(OSTREL_INSPECT_BINARY)}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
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
    auto r = inspectIn(dir.path(), args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, want);
  }
  auto coloured = inspectIn(dir.path(), {"-color=always", kFixtures + "demo.json"}, {"NO_COLOR=1"});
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
  auto help = inspectIn(dir.path(), {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  const std::string& usage = help.err;
  EXPECT_TRUE(usage.starts_with("brivane-ostrel-inspect 1.0.0 \u2013 ")) << usage;
  EXPECT_NE(usage.find("\nUsage: brivane-ostrel-inspect [-html FILE] [-color auto|always|never] [-config FILE] SNAPSHOT.json\n"),
            std::string::npos)
      << usage;

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "missing the snapshot file"},
      {{"-color", "blue", "a.json"}, "invalid value \"blue\" for flag -color: want auto, always or never"},
      {{"-color=", "a.json"}, "invalid value \"\" for flag -color: want auto, always or never"},
      {{"-colour", "never", "a.json"}, "flag provided but not defined: -colour"},
      {{"-color"}, "flag needs an argument: -color"},
      {{"-html"}, "flag needs an argument: -html"},
      {{"-version=maybe"}, "invalid boolean value \"maybe\" for -version: parse error"},
  };
  for (const Case& c : cases) {
    auto r = inspectIn(dir.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n" + usage);
  }

  auto version = inspectIn(dir.path(), {"-version", "ignored.json"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brivane-ostrel-inspect 1.0.0\n");
}

// Flags go before the paths: one after a path is refused, never read as
// one more file (a fleet that would hide the mistake). A file whose name
// begins with "-" is named after "--", or as ./-name.
TEST(InspectCommand, AFlagAfterAPathIsRefused) {
  testsupport::TempDir dir;
  std::ofstream(dir / "demo.json") << slurp(kFixtures + "demo.json");
  std::ofstream(dir / "-odd.json") << "{}";
  const std::string usage = inspectIn(dir.path(), {"-h"}).err;
  const std::string rule = ": flags go before the paths, and \"--\" before a path that begins with \"-\"\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"demo.json", "-color", "never"}, "-color after demo.json" + rule},
      {{"demo.json", "demo.json", "--html=x.html"}, "--html after demo.json" + rule},
      {{"-compare", "demo.json", "-force"}, "-force after demo.json" + rule},
      {{"-color", "never", "demo.json", "--", "-odd.json"}, "-- after demo.json" + rule},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = inspectIn(dir.path(), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + usage);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.html"));

  // Paths all: after "--", and "-" alone, which is no flag.
  for (const auto& [args, unreadable] : {std::pair<std::vector<std::string>, std::string>{{"--", "demo.json", "-odd.json"},
                                                                                          "-odd.json: not a snapshot: "},
                                         {{"demo.json", "-"}, "open -: no such file or directory\n"}}) {
    auto fleet = inspectIn(dir.path(), args);
    EXPECT_EQ(fleet.status, 0) << fleet.err;
    EXPECT_NE(fleet.out.find("Unreadable files\n  " + unreadable), std::string::npos) << fleet.out;
  }
  auto dotted = inspectIn(dir.path(), {"./-odd.json"});
  EXPECT_EQ(dotted.status, 1);
  EXPECT_EQ(dotted.err, "brivane-ostrel-inspect: ./-odd.json: not a snapshot: no \"format\" member\n");
}

TEST(InspectCommand, HtmlViewIsWrittenAtomicallyForItsOwnerOnly) {
  testsupport::TempDir dir;
  std::ofstream(dir / "demo.json") << slurp(kFixtures + "demo.json");
  auto r = inspectIn(dir.path(), {"-html", "view.html", "demo.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Wrote the HTML view to view.html\nFindings: 1 critical, 4 warnings, 3 suggestions, 2 information\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "view.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string page = slurp(dir / "view.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);

  // Over the snapshot itself, or into a missing directory: nothing is written.
  const std::string snapshot = slurp(dir / "demo.json");
  auto self = inspectIn(dir.path(), {"-html", "./demo.json", "demo.json"});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, "brivane-ostrel-inspect: -html ./demo.json: that is the snapshot itself\n");
  EXPECT_EQ(slurp(dir / "demo.json"), snapshot);
  auto missing = inspectIn(dir.path(), {"-html", "no/view.html", "demo.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("brivane-ostrel-inspect: ")) << missing.err;
  EXPECT_NE(missing.err.find("no/"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
}

// -o and -html over what stands at the target: a FIFO and a device are
// written to as they are (a replacement would leave a regular file in their
// place), /dev/stdout reaches the standard output (a pipe) through its links,
// and a symbolic link to a file or a directory is refused, left untouched.
TEST(InspectCommand, OutputTargetsOfEveryKind) {
  testsupport::TempDir dir;
  std::ofstream(dir / "demo.json") << slurp(kFixtures + "demo.json");
  std::filesystem::create_directory(dir / "fleet");
  std::filesystem::copy_file(dir / "demo.json", dir / "fleet/brivane-ostrel-demo.json");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::ofstream(dir / "real.json") << "kept";
  std::filesystem::create_symlink("real.json", dir / "link.json");
  std::filesystem::create_directory(dir / "adir");
  using Args = std::vector<std::string>;
  const Args json = {"-format", "json", "-o"}, prom = {"-format", "prometheus", "-o"};
  auto with = [](Args a, std::initializer_list<std::string> more) { return a.insert(a.end(), more), a; };
  struct Case {
    Args args;
    std::string begins;  // of what reaches the pipe, or of standard output
    std::string err;
  } cases[] = {
      {with(json, {"pipe", "demo.json"}), "{", ""},
      {with(prom, {"pipe", "fleet"}), "# HELP", ""},
      {{"-html", "pipe", "demo.json"}, "<!DOCTYPE html>", ""},
      {with(json, {"/dev/stdout", "demo.json"}), "{", ""},
      {with(json, {"/dev/null", "demo.json"}), "", ""},
      {with(json, {"link.json", "demo.json"}), "",
       "brivane-ostrel-inspect: link.json: a symbolic link, which is not replaced; name the file it leads to\n"},
      {with(prom, {"link.json", "fleet"}), "",
       "brivane-ostrel-inspect: link.json: a symbolic link, which is not replaced; name the file it leads to\n"},
      {{"-html", "adir", "demo.json"}, "", "brivane-ostrel-inspect: adir: a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const bool toPipe = std::find(c.args.begin(), c.args.end(), "pipe") != c.args.end();
    std::string piped;
    std::thread reader;
    if (toPipe) {
      reader = std::thread([&] { piped = slurp(dir / "pipe"); });
    }
    // Standard output a pipe, as where an operator's -o /dev/stdout goes.
    std::vector<std::string> piping = {"-c", "set -o pipefail; \"$@\" | cat", "bash", OSTREL_INSPECT_BINARY};
    piping.insert(piping.end(), c.args.begin(), c.args.end());
    auto r = testsupport::runProgramAt("/bin/bash", piping, {}, dir.path(), "");
    if (reader.joinable()) reader.join();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    const std::string& got = toPipe ? piped : r.out;
    EXPECT_TRUE(got.starts_with(c.begins)) << got.substr(0, 80);
    EXPECT_EQ(got.empty(), c.begins.empty()) << got.substr(0, 80);
  }
  struct stat st {};
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(slurp(dir / "real.json"), "kept");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "adir"));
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
      {{"list.json"}, "brivane-ostrel-inspect: list.json: not a snapshot: the document is an array\n"},
      {{"cut.json"}, "brivane-ostrel-inspect: cut.json: cut off: "},
      // Texts of the file reach the terminal escaped.
      {{"escape.json"}, "brivane-ostrel-inspect: escape.json: cluster.\\x1b]0;x\\a: expected an object, found number\n"},
      // After "--" an argument that starts with "-" is the file.
      {{"-color=never", "--", "-odd.json"}, "brivane-ostrel-inspect: -odd.json: not a snapshot: no \"format\" member\n"},
  };
  for (const Case& c : cases) {
    auto r = inspectIn(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_EQ(r.out, "");
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    } else {
      EXPECT_EQ(r.err, c.error);
    }
  }
}

// The configuration: a bad line is refused like a bad command line, naming
// file and line; acknowledgements hide rows and the view says so.
TEST(InspectCommand, ConfigurationFromTheOptionAndTheUsersFile) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "home/.config/brivane-ostrel");
  std::ofstream(dir / "home/.config/brivane-ostrel/inspect.conf")
      << "# the team's view\nacknowledge autovac_off shop.public.session_cache until 2999-12-31 because a cache, "
         "rebuilt every night\n";
  std::ofstream(dir / "bad.conf") << "threshold connections.warning_share = 75%\nthreshold no_pk.min_size = 1MB\n";
  std::ofstream(dir / "more.conf") << "threshold sequences.warning_share = 40%\n";
  const std::vector<std::string> env = {"HOME=" + dir / "home"};

  auto bad = inspectIn(dir.path(), {"-config", "bad.conf", kFixtures + "demo.json"}, env);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "brivane-ostrel-inspect: bad.conf:2: no threshold \"min_size\" for no_pk (it has: min_bytes)\n");

  auto shown = inspectIn(dir.path(), {"-color", "never", "-config", "more.conf", kFixtures + "demo.json"}, env);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find("\n  autovac_off in "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\nHidden by acknowledgement (1)\n  autovac_off shop.public.session_cache (warning): a cache, "
                           "rebuilt every night, until 2999-12-31 [" + dir / "home/.config/brivane-ostrel/inspect.conf:2]\n"),
            std::string::npos)
      << shown.out;
  // 41.9% of the integer column's range: a warning at 40%.
  EXPECT_NE(shown.out.find("WARNING     Sequences running out of values"), std::string::npos) << shown.out;
}

}  // namespace
