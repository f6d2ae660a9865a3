// SPDX-License-Identifier: Apache-2.0
// brivane-ostrel-inspect -compare as an operator runs it, on the demo
// snapshot and a copy of it a week later, compressed with gzip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/gzip.hpp"
#include "support/inspect/exec.hpp"
#include "support/inspect/schema_check.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::inspectIn;

const std::string kDemoDir = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/";

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

// The demo snapshot as old.json, the same server a week later as
// new.json.gz, and another server.
void writePair(const testsupport::TempDir& dir) {
  const std::string demo = contentOf(kDemoDir + "demo.json");
  const std::string when = "\"collected_at\": \"2025-03-14T09:26:53Z\"";
  std::ofstream(dir / "old.json", std::ios::binary) << demo;
  std::ofstream(dir / "new.json.gz", std::ios::binary)
      << *base::gzip(replaced(demo, when, "\"collected_at\": \"2025-03-21T09:26:53Z\""));
  std::ofstream(dir / "other.json", std::ios::binary)
      << replaced(replaced(demo, when, "\"collected_at\": \"2025-03-15T09:26:53Z\""), "\"host\": \"db-demo.example.com\"",
                  "\"host\": \"db-other.example.com\"");
}

TEST(InspectCompareCommand, ShowsWhatChangedOldestFirst) {
  testsupport::TempDir dir;
  writePair(dir);
  // Given newest first, compared oldest first; the gzip file read as it is.
  auto r = inspectIn(dir.path(), {"-compare", "new.json.gz", "old.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Comparison of two snapshots of db-demo.example.com\n"
                                "  older: 2025-03-14T09:26:53Z  old.json  (PostgreSQL 15.18 (Debian 15.18-0+deb12u1))\n"
                                "  newer: 2025-03-21T09:26:53Z  new.json.gz  (PostgreSQL 15.18 (Debian 15.18-0+deb12u1))\n"
                                "  7 days apart; given newest first, compared oldest first\n"))
      << r.out;
  for (const char* heading : {"\nFindings\n", "\nActivity over the interval (7 days)\n",
                              "\nStatements with the most time in the interval\n", "\nGrowth\n  Projections at the rate of "
                              "the last 7 days.\n", "\nSettings and databases\n  No setting changed.\n"}) {
    EXPECT_NE(r.out.find(heading), std::string::npos) << heading;
  }
  EXPECT_TRUE(r.out.ends_with("\nChanges in the findings: 0 new, 0 grade up, 0 changed, 0 grade down, 0 gone\n")) << r.out;

  // The single view reads the gzip file as the plain one.
  auto packed = inspectIn(dir.path(), {"new.json.gz"}), plain = inspectIn(dir.path(), {"old.json"});
  EXPECT_EQ(packed.status, 0);
  EXPECT_EQ(replaced(packed.out, "2025-03-21T09:26:53Z", "2025-03-14T09:26:53Z"), plain.out);

  auto page = inspectIn(dir.path(), {"-compare", "-html", "week.html", "old.json", "new.json.gz"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out,
            "Wrote the comparison to week.html\nChanges in the findings: 0 new, 0 grade up, 0 changed, 0 grade down, 0 gone\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "week.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string html = contentOf(dir / "week.html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 100);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "), std::string::npos);
}

// -format json writes the comparison for scripts, to standard output or
// whole to the file of -o, valid by its schema.
TEST(InspectCompareCommand, WritesTheComparisonForScripts) {
  testsupport::TempDir dir;
  writePair(dir);
  auto out = inspectIn(dir.path(), {"-compare", "-format", "json", "old.json", "new.json.gz"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(inspecttest::schemaErrors(out.out, std::string(OSTREL_SOURCE_DIR) + "/docs/compare-1.schema.json"), "") << out.out;
  auto file = inspectIn(dir.path(), {"-compare", "-format", "json", "-o", "week.json", "old.json", "new.json.gz"});
  ASSERT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(contentOf(dir / "week.json"), out.out);
}

TEST(InspectCompareCommand, RefusesWhatItCannotCompare) {
  testsupport::TempDir dir;
  writePair(dir);
  std::string cut = contentOf(dir / "new.json.gz");
  std::ofstream(dir / "cut.json.gz", std::ios::binary) << cut.substr(0, cut.size() / 2);
  const std::string usage = inspectIn(dir.path(), {"-h"}).err;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-compare", "old.json"}, 2,
       "-compare expects two snapshot files, got 1 argument (flags go before the files)\n" + usage},
      {{"-compare", "old.json", "new.json.gz", "-force"}, 2,
       "-compare expects two snapshot files, got 3 arguments (flags go before the files)\n" + usage},
      {{"-force", "old.json"}, 2, "-force goes with -compare\n" + usage},
      {{"-compare", "old.json", "other.json"}, 1,
       "brivane-ostrel-inspect: old.json and other.json are snapshots of different servers: old.json of "
       "db-demo.example.com, other.json of db-other.example.com (-force compares them anyway)\n"},
      {{"-compare", "old.json", "old.json"}, 1,
       "brivane-ostrel-inspect: old.json and old.json were taken at the same time (2025-03-14T09:26:53Z): nothing to "
       "compare\n"},
      {{"-compare", "old.json", "cut.json.gz"}, 1, "brivane-ostrel-inspect: cut.json.gz: cut off: the gzip stream ends early\n"},
      {{"-compare", "-html", "old.json", "old.json", "new.json.gz"}, 1,
       "brivane-ostrel-inspect: -html old.json: that is one of the snapshots\n"},
      {{"-compare", "-format", "prometheus", "old.json", "new.json.gz"}, 2,
       "-compare writes -format json: it does not go with -format prometheus\n" + usage},
      {{"-compare", "-format", "json", "-o", "old.json", "old.json", "new.json.gz"}, 1,
       "brivane-ostrel-inspect: -o old.json: that is one of the snapshots\n"},
  };
  for (const Case& c : cases) {
    auto r = inspectIn(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  auto forced = inspectIn(dir.path(), {"-compare", "-force", "old.json", "other.json"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find("\n  Forced: the snapshots name different servers: db-demo.example.com"), std::string::npos)
      << forced.out;
}

}  // namespace
