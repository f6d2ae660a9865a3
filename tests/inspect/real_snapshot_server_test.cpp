// SPDX-License-Identifier: Apache-2.0
// The inspector on snapshots the collector takes from the test server: the
// rules read the columns the real checks return, and the HTML view of a
// real snapshot loads in a browser without a single console message.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/inspect/chromium.hpp"
#include "support/inspect/exec.hpp"
#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using inspecttest::inspectIn;
using testsupport::WorkDir;

// Runs the collector as user in wd and returns the snapshot's file name.
std::string collect(const WorkDir& wd, const std::string& user) {
  std::vector<std::string> args = testsupport::serverArgs(testenv::fact("PGTEST_HOST"), user);
  args.insert(args.end(), {"-sslmode", "disable"});
  auto r = testsupport::runIn(wd, args);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& e : std::filesystem::directory_iterator(wd.path())) {
    if (e.path().extension() == ".json") return e.path().filename().string();
  }
  ADD_FAILURE() << "no snapshot written";
  return "";
}

TEST(InspectRealSnapshot, EveryFaultSeededInTheServerIsAFinding) {
  WorkDir wd;
  std::string file = collect(wd, testenv::fact("PGTEST_SUPERUSER"));
  auto r = inspectIn(wd.path(), {file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The faults database alone, or among the databases of a finding of the
  // check: the scratch databases of other tests may be there at the same
  // time, with findings of the same check of another grade.
  const std::string faultsDb = testenv::fact("PGTEST_FAULTS_DB");
  auto foundInFaults = [&](const std::string& check) {
    const std::string start = "\n  " + check + " in database";
    for (size_t at = r.out.find(start); at != std::string::npos; at = r.out.find(start, at + 1)) {
      std::string heading = r.out.substr(at, r.out.find(':', at) - at);
      if (heading.ends_with(" " + faultsDb) || heading.find(" " + faultsDb + ",") != std::string::npos) return true;
    }
    return false;
  };
  for (const char* check : {"public_schema", "invalid_indexes", "duplicate_indexes", "unused_indexes", "fk_no_index",
                            "no_pk", "sequences", "dead_tuples", "never_analyzed", "autovac_off", "ext_updates"}) {
    EXPECT_TRUE(foundInFaults(check)) << check << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("\n  top_queries in the cluster: "), std::string::npos);
  EXPECT_EQ(r.out.find("in database " + testenv::fact("PGTEST_CLEAN_DB") + ":"), std::string::npos) << r.out;
  EXPECT_NE(r.out.rfind("\nFindings: "), std::string::npos);
}

TEST(InspectRealSnapshot, ARoleWithoutSuperuserRightsSeesWhatItMissed) {
  WorkDir wd;
  std::string file = collect(wd, testenv::fact("PGTEST_MONITOR_USER"));
  auto r = inspectIn(wd.path(), {file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  hba in the cluster: not run: needs a superuser\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  database " + testenv::fact("PGTEST_LOCKED_DB") + ": not visited: "), std::string::npos)
      << r.out;
}

TEST(InspectRealSnapshot, TheHtmlViewLoadsWithoutConsoleMessages) {
  WorkDir wd;
  std::string file = collect(wd, testenv::fact("PGTEST_SUPERUSER"));
  auto r = inspectIn(wd.path(), {"-html", "view.html", file});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> logging = {"--enable-logging=stderr", "--v=0", "--dump-dom"};
  auto page = inspecttest::chromium(logging, "file://" + (wd / "view.html"));
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("<h2>Findings</h2>"), std::string::npos);
  EXPECT_EQ(page.err.find(":CONSOLE"), std::string::npos) << page.err;

  // The browser does report what the page's policy blocks.
  wd.write("blocked.html", wd.read("view.html") + "<script>document.title = 'x'</script>");
  auto blocked = inspecttest::chromium(logging, "file://" + (wd / "blocked.html"));
  EXPECT_NE(blocked.err.find(":CONSOLE"), std::string::npos) << blocked.err;
}

}  // namespace
