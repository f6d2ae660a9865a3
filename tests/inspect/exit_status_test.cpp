// SPDX-License-Identifier: Apache-2.0
// brivane-ostrel-inspect's exit statuses in every format, and the files of
// -o: what a script or a monitoring system acts on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "base/file.hpp"
#include "base/gzip.hpp"
#include "support/inspect/exec.hpp"
#include "support/plugin_grammar.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::inspectIn;

const std::string kDemo = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/demo.json";

// A directory with the demo snapshot, broken snapshots and configurations
// that hide the demo's critical findings, or its critical and warnings.
void prepare(const testsupport::TempDir& dir) {
  std::string demo = base::readFile(kDemo).value();
  std::ofstream(dir / "demo.json") << demo;
  std::ofstream(dir / "cut.json") << demo.substr(0, demo.size() / 2);
  std::ofstream(dir / "list.json") << "[]";
  std::ofstream(dir / "hide-critical.conf") << "acknowledge settings * because tuned for a test server\n";
  std::ofstream(dir / "hide-warnings.conf") << "acknowledge settings * because tuned for a test server\n"
                                               "acknowledge idle_in_tx * because a batch job\n"
                                               "acknowledge hba * because a private network\n"
                                               "acknowledge dead_tuples * because a cache\n"
                                               "acknowledge autovac_off * because a cache\n";
  std::ofstream(dir / "bad.conf") << "threshold nothing.here = 1\n";
}

TEST(InspectExitStatus, ByFormatFindingsAndFailures) {
  testsupport::TempDir dir;
  prepare(dir);
  const std::vector<std::string> fresh = {"-format", "nagios", "-max-age", "100000h"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output; "" for none
    std::string err;  // the start of standard error; "" for none
  };
  const Case cases[] = {
      // The views: 0, or 1 from -fail-on when a finding shown has its grade or a worse one.
      {{"demo.json"}, 0, "PostgreSQL 15.18 ", ""},
      {{"-fail-on", "critical", "demo.json"}, 1, "PostgreSQL 15.18 ", ""},
      {{"-fail-on", "critical", "-config", "hide-critical.conf", "demo.json"}, 0, "PostgreSQL 15.18 ", ""},
      {{"-fail-on", "warning", "-config", "hide-critical.conf", "demo.json"}, 1, "PostgreSQL 15.18 ", ""},
      {{"-fail-on", "warning", "-config", "hide-warnings.conf", "demo.json"}, 0, "PostgreSQL 15.18 ", ""},
      {{"-fail-on", "suggestion", "-config", "hide-warnings.conf", "demo.json"}, 1, "PostgreSQL 15.18 ", ""},
      {{"-html", "view.html", "-fail-on", "critical", "demo.json"}, 1, "Wrote the HTML view to view.html\n", ""},
      // Documents for scripts: 0 whatever they found.
      {{"-format", "json", "demo.json"}, 0, "{\n \"format_version\": 1,\n", ""},
      {{"-format", "prometheus", "demo.json"}, 0, "# HELP brivane_ostrel_info ", ""},
      // A plugin: the state of the worst grade; UNKNOWN for what cannot be judged.
      {with(fresh, {"demo.json"}), 2, "BRIVANE-OSTREL CRITICAL - 1 critical, 4 warnings: ", ""},
      {with(fresh, {"-config", "hide-critical.conf", "demo.json"}), 1, "BRIVANE-OSTREL WARNING - 4 warnings: ", ""},
      {with(fresh, {"-config", "hide-warnings.conf", "demo.json"}), 0,
       "BRIVANE-OSTREL OK - no critical or warning findings (3 suggestions, 1 information); 2 not collected | ", ""},
      {{"-format", "nagios", "demo.json"}, 3, "BRIVANE-OSTREL UNKNOWN - the snapshot was collected 2025-03-14T09:26:53Z, ", ""},
      {{"-format", "nagios", "missing.json"}, 3, "BRIVANE-OSTREL UNKNOWN - open missing.json: no such file or directory\n", ""},
      {{"-format", "nagios", "cut.json"}, 3, "BRIVANE-OSTREL UNKNOWN - cut.json: cut off: ", ""},
      {{"-format", "nagios", "list.json"}, 3, "BRIVANE-OSTREL UNKNOWN - list.json: not a snapshot: ", ""},
      // Failures.
      {{"-format", "json", "cut.json"}, 1, "", "brivane-ostrel-inspect: cut.json: cut off: "},
      {{"-format", "prometheus", "missing.json"}, 1, "", "brivane-ostrel-inspect: open missing.json: "},
      {{"-format", "prometheus", "-o", "no/metrics.prom", "demo.json"}, 1, "", "brivane-ostrel-inspect: open no/metrics.prom: "},
      {{"-format", "json", "-o", "demo.json", "demo.json"}, 1, "", "brivane-ostrel-inspect: -o demo.json: that is the snapshot itself\n"},
      {{"-format", "prometheus", "-config", "bad.conf", "demo.json"}, 2, "", "brivane-ostrel-inspect: bad.conf:1: "},
      // Rejected command lines, with the usage after the reason.
      {{"-format", "xml", "demo.json"}, 2, "", "invalid value \"xml\" for flag -format: want terminal, json, nagios or prometheus\n"},
      {{"-fail-on", "information", "demo.json"}, 2, "", "invalid value \"information\" for flag -fail-on: want critical, warning or suggestion\n"},
      {{"-format", "json", "-html", "view.html", "demo.json"}, 2, "", "-html writes the HTML view: it does not go with -format json\n"},
      {{"-format", "prometheus", "-fail-on", "warning", "demo.json"}, 2, "", "-fail-on is for the terminal and HTML views, not -format prometheus\n"},
      {{"-o", "x", "demo.json"}, 2, "", "-o is for -format json and prometheus\n"},
      {{"-max-age", "1h", "demo.json"}, 2, "", "-max-age is for -format nagios and fleets\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    auto r = inspectIn(dir.path(), c.args, {"HOME=" + dir.path()});
    EXPECT_EQ(r.status, c.status) << line << "\n" << r.out << r.err;
    EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.out.starts_with(c.out)) << line << "\n" << r.out;
    EXPECT_TRUE(c.err.empty() ? r.err.empty() : r.err.starts_with(c.err)) << line << "\n" << r.err;
  }
}

// A monitoring system shows a plugin's first line and acts on its status:
// whatever stops a run of -format nagios before it has a state is UNKNOWN,
// said on one status line of its own, where a usage text would be read as
// performance data. Without -format nagios the same mistakes stay usage
// errors, with the usage.
TEST(InspectExitStatus, APluginRunThatCannotJudgeSaysUnknownOnOneLine) {
  testsupport::TempDir dir;
  prepare(dir);
  const std::vector<std::string> home = {"HOME=" + dir.path()};
  struct Case {
    std::vector<std::string> args;
    std::string why;  // the status line after "BRIVANE-OSTREL UNKNOWN - ", or its start when it ends in ": "
  };
  const Case cases[] = {
      {{"-format", "nagios", "-colour", "never", "demo.json"}, "flag provided but not defined: -colour"},
      {{"-colour", "never", "-format", "nagios", "demo.json"}, "flag provided but not defined: -colour"},
      {{"-format=nagios", "-max-age", "a day", "demo.json"}, "invalid value \"a day\" for flag -max-age: parse error"},
      {{"-format", "nagios", "-max-age", "0", "demo.json"}, "invalid value for flag -max-age: want a duration above 0"},
      {{"-format", "nagios", "-o", "x", "demo.json"}, "-o is for -format json and prometheus"},
      {{"--format", "nagios", "-color", "red|x=1", "demo.json"},
       "invalid value \"red\\x7cx=1\" for flag -color: want auto, always or never"},
      {{"-format", "nagios"}, "missing the snapshot file"},
      {{"-format", "nagios", "-config", "bad.conf", "demo.json"}, "bad.conf:1: "},
      {{"-format", "nagios", "-config", "none.conf", "demo.json"}, "open none.conf: no such file or directory"},
      // -format nagios after the path is still how the monitoring system ran it.
      {{"demo.json", "-format", "nagios"}, "-format after demo.json: "},
      {{"-format", "json", "demo.json", "-format=nagios"}, "-format after demo.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = inspectIn(dir.path(), c.args, home);
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(testsupport::isPluginOutput(r.out)) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    const std::string line = "BRIVANE-OSTREL UNKNOWN - " + c.why;
    EXPECT_TRUE(c.why.ends_with(": ") ? r.out.starts_with(line) : r.out == line + "\n") << r.out;
    EXPECT_EQ(r.err, "");
  }

  const std::string usage = inspectIn(dir.path(), {"-h"}).err;
  ASSERT_NE(usage.find("\nUsage: "), std::string::npos);
  const Case others[] = {
      {{"-format", "nagioss", "demo.json"}, "invalid value \"nagioss\" for flag -format: want terminal, json, nagios or prometheus"},
      {{"-format", "json", "-colour", "never", "demo.json"}, "flag provided but not defined: -colour"},
      {{"-format", "json", "-max-age", "a day", "demo.json"}, "invalid value \"a day\" for flag -max-age: parse error"},
      {{"demo.json", "-format", "json"}, "-format after demo.json: "},
  };
  for (const Case& c : others) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto r = inspectIn(dir.path(), c.args, home);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(c.why)) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n" + usage)) << r.err;
  }
}

// A gzip file of 2 MB that inflates to a 2 GiB string (gzip members one
// after another, each a MiB of it), beside the demo snapshot: it is refused
// by the reader's budget, as that file's failure alone, where reading it
// whole would exhaust the memory the run may take (1.5 GB here).
TEST(InspectExitStatus, AGzipBombIsItsFilesFailureAlone) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir / "fleet");
  std::filesystem::copy_file(kDemo, dir / "fleet/brivane-ostrel-demo.json");
  std::string bomb = base::gzip(R"({"format": 1, "meta": {}, "cluster": {}, "databases": null, "later": ")").value();
  const std::string mebibyte = base::gzip(std::string(1 << 20, 'x')).value();
  for (int i = 0; i < 2048; ++i) bomb += mebibyte;
  std::ofstream(dir / "fleet/brivane-ostrel-bomb.json.gz") << bomb;
  const std::string refused = "fleet/brivane-ostrel-bomb.json.gz: later: a string or token longer than 8 MiB, more than a snapshot holds";
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the sanitizer's own reservations need more address space
#else
  const std::string limit = "ulimit -v 1500000; ";
#endif
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // what each holds
  } cases[] = {
      {{"-format", "nagios", "-max-age", "100000h", "fleet"}, 2, "BRIVANE-OSTREL CRITICAL", ""},
      {{"-format", "json", "fleet"}, 0, refused, ""},
      {{"fleet"}, 0, refused, ""},
      {{"-format", "json", "fleet/brivane-ostrel-bomb.json.gz"}, 1, "", "brivane-ostrel-inspect: " + refused + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"-c", limit + "exec \"$@\"", "bash", OSTREL_INSPECT_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = testsupport::runProgramAt("/bin/bash", args, {"HOME=" + dir.path()}, dir.path(), "");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// -o writes the file whole in place of the old one, readable by its owner
// alone for json and by everyone for prometheus, whose reader
// (node_exporter) runs as a user of its own; nothing goes to standard output.
TEST(InspectExitStatus, MachineOutputGoesToItsFileWhole) {
  testsupport::TempDir dir;
  prepare(dir);
  mode_t umask = ::umask(077);  // the prometheus file is readable whatever the umask
  for (const auto& [format, file, mode] : {std::tuple{"json", "findings.json", 0600u}, {"prometheus", "ostrel.prom", 0644u}}) {
    std::ofstream(dir / file) << "an older version";
    auto r = inspectIn(dir.path(), {"-format", format, "-o", file, "demo.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    auto onStdout = inspectIn(dir.path(), {"-format", format, "demo.json"});
    EXPECT_EQ(base::readFile(dir / file).value(), onStdout.out);
    struct stat st {};
    ASSERT_EQ(::stat((dir / file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode) << format;
  }
  ::umask(umask);
  // Only what was asked for is left: no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bad.conf", "cut.json", "demo.json", "findings.json", "hide-critical.conf",
                                             "hide-warnings.conf", "list.json", "ostrel.prom"}));
}

}  // namespace
