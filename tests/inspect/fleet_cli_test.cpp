// SPDX-License-Identifier: Apache-2.0
// brivane-ostrel-inspect over a fleet as an operator runs it: a directory
// of snapshots, or several files, on the terminal and as a page.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "base/file.hpp"
#include "support/inspect/exec.hpp"
#include "support/inspect/fleet_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::inspectIn;
using inspecttest::kDay;
using inspecttest::Shot;
using inspecttest::writeShot;


// Two servers collected nightly for three days, the newer snapshots of one
// with a critical finding, and a file cut off.
void writeNightlyFleet(const testsupport::TempDir& dir) {
  int64_t now = std::time(nullptr);
  std::filesystem::create_directories(dir / "fleet/db1");
  std::filesystem::create_directories(dir / "fleet/db2");
  for (int d = 0; d < 3; ++d) {
    std::string day = std::to_string(d);
    writeShot(dir / ("fleet/db1/brivane-ostrel-db1-" + day + ".json.gz"), {.at = now - (2 - d) * kDay - 60});
    writeShot(dir / ("fleet/db2/brivane-ostrel-db2-" + day + ".json"),
              {.host = "db2.example.com", .at = now - (2 - d) * kDay - 60, .fsyncOff = d > 0});
  }
  std::ofstream(dir / "fleet/db2/brivane-ostrel-db2-3.json") << "{\"format\": 1,";
}

TEST(InspectFleetCommand, ShowsTheServersWorstFirstAndTheFilesItCouldNotRead) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  auto r = inspectIn(dir.path(), {"-color", "never", "fleet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("The fleet\n  2 servers from 6 snapshots; history since ")) << r.out;
  size_t db2 = r.out.find("db2.example.com:5432"), db1 = r.out.find("db1.example.com:5432");
  ASSERT_NE(db1, std::string::npos) << r.out;
  EXPECT_LT(db2, db1) << "the server with a critical finding first";
  EXPECT_NE(r.out.find("Unreadable files\n  fleet/db2/brivane-ostrel-db2-3.json: "), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nServers: 1 with a critical finding, 0 with a warning at worst, 0 stale\n")) << r.out;

  // Files given one by one are a fleet too, and -fail-on judges every server.
  r = inspectIn(dir.path(), {"-fail-on", "critical", "fleet/db1/brivane-ostrel-db1-2.json.gz", "fleet/db2/brivane-ostrel-db2-2.json"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with("The fleet\n  2 servers from 2 snapshots;")) << r.out;
}

// A directory the reader may not list, as the nightly collection's are to
// anyone but its system user: listed with its error, not passed over.
TEST(InspectFleetCommand, ADirectoryItMayNotReadIsListed) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "fleet/open");
  std::filesystem::create_directories(dir / "fleet/locked");
  writeShot(dir / "fleet/open/brivane-ostrel-db1.json", {.at = std::time(nullptr)});
  writeShot(dir / "fleet/locked/brivane-ostrel-db2.json", {.host = "db2.example.com", .at = std::time(nullptr)});
  for (const char* path : {"", "/fleet", "/fleet/open", "/fleet/open/brivane-ostrel-db1.json"}) {
    ::chmod((dir.path() + path).c_str(), 0755);
  }
  ::chmod((dir / "fleet/locked").c_str(), 0700);
  // root reads every directory: the program runs as nobody then, from a
  // copy nobody may run wherever the build tree lies.
  const std::string program = dir / "brivane-ostrel-inspect";
  std::filesystem::copy_file(OSTREL_INSPECT_BINARY, program);
  ::chmod(program.c_str(), 0755);
  auto r = ::geteuid() == 0
               ? testsupport::runProgramAt("/usr/sbin/runuser", {"-u", "nobody", "--", program, "fleet"}, {}, dir.path(), "")
               : inspectIn(dir.path(), {"fleet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("The fleet\n  1 server from 1 snapshot;")) << r.out;
  EXPECT_NE(r.out.find("Unreadable files\n  read directory fleet/locked: permission denied\n"), std::string::npos) << r.out;
}

// Two clusters collected as localhost on one port, and a snapshot of that
// host without its settings, which could be of either: three servers, each
// with series of its own; and a link to a snapshot is listed, not read.
TEST(InspectFleetCommand, ClustersOfOneHostAndPortStayApart) {
  testsupport::TempDir dir;
  int64_t now = std::time(nullptr);
  std::filesystem::create_directories(dir / "fleet");
  writeShot(dir / "fleet/brivane-ostrel-a.json", {.host = "localhost", .clusterName = "a", .at = now - 60});
  writeShot(dir / "fleet/brivane-ostrel-b.json", {.host = "localhost", .clusterName = "b", .at = now - 60});
  writeShot(dir / "fleet/brivane-ostrel-c.json", {.host = "localhost", .port = std::nullopt, .at = now - 30});
  std::filesystem::create_symlink("brivane-ostrel-a.json", dir / "fleet/brivane-ostrel-latest.json");
  auto r = inspectIn(dir.path(), {"-color", "never", "fleet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("The fleet\n  3 servers from 3 snapshots;")) << r.out;
  EXPECT_NE(r.out.find("Unreadable files\n  fleet/brivane-ostrel-latest.json: a symbolic link, not followed in a directory; "
                       "name the file itself\n"),
            std::string::npos)
      << r.out;
  r = inspectIn(dir.path(), {"-format", "prometheus", "fleet"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* series : {"brivane_ostrel_snapshot_stale{host=\"localhost\",port=\"5432\",cluster_name=\"a\"} 0\n",
                             "brivane_ostrel_snapshot_stale{host=\"localhost\",port=\"5432\",cluster_name=\"b\"} 0\n",
                             "brivane_ostrel_snapshot_stale{host=\"localhost\"} 0\n", "brivane_ostrel_fleet_unreadable_files 1\n"}) {
    EXPECT_NE(r.out.find(series), std::string::npos) << series << r.out;
  }
}

TEST(InspectFleetCommand, WritesOnePageWithASectionPerServer) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  auto r = inspectIn(dir.path(), {"-html", "fleet.html", "-since", "36h", "fleet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote the fleet page to fleet.html\nServers: 1 with a critical finding, 0 with a warning at worst, 0 stale\n");
  std::string page = base::readFile(dir / "fleet.html").value_or("");
  for (const char* part : {"<a href=\"#server-1\">db2.example.com:5432</a>", "<section id=\"server-1\"><h2>db2.example.com:5432</h2>",
                           "<a href=\"#server-2\">db1.example.com:5432</a>", "<section id=\"server-2\">",
                           "<section id=\"unreadable\">", "default-src 'none'"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(InspectFleetCommand, MachineFormatsReportTheWholeFleet) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  auto r = inspectIn(dir.path(), {"-format", "nagios", "fleet"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(r.out.starts_with("BRIVANE-OSTREL CRITICAL - db2.example.com:5432: Settings that put data")) << r.out;
  const std::string cut = "fleet/db2/brivane-ostrel-db2-3.json: cut off: ";
  EXPECT_NE(r.out.find("\nWARNING unreadable: " + cut), std::string::npos) << r.out;
  // A file that cannot be read may hold what is wrong: never OK.
  r = inspectIn(dir.path(), {"-format", "nagios", "fleet/db1", "fleet/db2/brivane-ostrel-db2-3.json"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with("BRIVANE-OSTREL WARNING - " + cut)) << r.out;
  EXPECT_NE(r.out.find("; 1 server, 0 critical, 0 warning, 0 stale, 1 file unreadable | "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nWARNING unreadable: " + cut), std::string::npos) << r.out;
  r = inspectIn(dir.path(), {"-format", "prometheus", "-o", "fleet.prom", "fleet"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string metrics = base::readFile(dir / "fleet.prom").value_or("");
  EXPECT_NE(metrics.find("brivane_ostrel_fleet_servers 2\n"), std::string::npos) << metrics;
  r = inspectIn(dir.path(), {"-format", "json", "-o", "fleet/db1/brivane-ostrel-db1-2.json.gz", "fleet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brivane-ostrel-inspect: -o fleet/db1/brivane-ostrel-db1-2.json.gz: that is one of the snapshots\n");
}

// -max-age and -since read durations alike, in days too as the
// configuration's thresholds do, and refuse the same bad ones.
TEST(InspectFleetCommand, MaxAgeAndSinceReadOneKindOfDuration) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  const std::string demo = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/demo.json";
  const std::pair<std::string, std::string> read[] = {
      {"2d", "48h0m0s"}, {"1d12h", "36h0m0s"}, {"1.5d", "36h0m0s"}, {"90m", "1h30m0s"}, {"26h", "26h0m0s"}};
  for (const auto& [text, shown] : read) {
    for (const char* flag : {"-max-age", "-since"}) {
      auto r = inspectIn(dir.path(), {flag, text, "fleet"});
      EXPECT_EQ(r.status, 0) << flag << " " << text << ": " << r.err;
    }
    auto plugin = inspectIn(dir.path(), {"-format", "nagios", "-max-age", text, demo});
    EXPECT_EQ(plugin.status, 3);
    EXPECT_NE(plugin.out.find(" ago: older than -max-age " + shown + " | age="), std::string::npos) << plugin.out;
  }
  for (const char* text : {"2x", "d", "2 d", "2D", "0d", "-1d", "1d-2h"}) {
    for (const char* flag : {"-max-age", "-since"}) {
      auto r = inspectIn(dir.path(), {flag, text, "fleet"});
      EXPECT_EQ(r.status, 2) << flag << " " << text;
      EXPECT_TRUE(r.err.starts_with("invalid value ")) << flag << " " << text << ": " << r.err;
    }
  }
}

TEST(InspectFleetCommand, RefusesWhatAFleetCannotDoAndSaysWhenNothingCouldBeRead) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-since", "7d", "fleet/db1/brivane-ostrel-db1-0.json.gz"}, "-since is for fleets: several files or a directory\n"},
      {{"-since", "7x", "fleet"}, "invalid value \"7x\" for flag -since: want days (30d) or a duration above 0 (12h)\n"},
      {{"-since", "0d", "fleet"}, "invalid value \"0d\" for flag -since: want days (30d) or a duration above 0 (12h)\n"},
      {{"-format", "json", "-fail-on", "warning", "fleet"}, "-fail-on is for the terminal and HTML views, not -format json\n"},
  };
  for (const Case& c : cases) {
    auto r = inspectIn(dir.path(), c.args);
    EXPECT_EQ(r.status, 2) << c.args[1];
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
  }
  auto r = inspectIn(dir.path(), {"fleet/db2/brivane-ostrel-db2-3.json", "missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("No snapshot could be read."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("open missing: no such file or directory"), std::string::npos) << r.out;
}

// The nightly view keeps what each file gave under the user's cache
// directory, never beside the snapshots: a directory the reader may not
// write works alike, and a cache that cannot be made changes nothing.
TEST(InspectFleetCommand, KeepsWhatItReadInTheUsersCacheDirectory) {
  testsupport::TempDir dir;
  writeNightlyFleet(dir);
  for (const char* d : {"fleet/db1", "fleet/db2"}) ::chmod((dir / d).c_str(), 0555);
  const std::vector<std::string> args = {"-color", "never", "-format", "nagios", "fleet"};
  auto plain = inspectIn(dir.path(), args);
  auto cold = inspectIn(dir.path(), args, {"XDG_CACHE_HOME=" + (dir / "cache")});
  auto warm = inspectIn(dir.path(), args, {"HOME=" + dir.path()});
  auto cached = inspectIn(dir.path(), args, {"HOME=" + dir.path()});
  std::ofstream(dir / "file") << "";
  auto unusable = inspectIn(dir.path(), args, {"XDG_CACHE_HOME=" + (dir / "file")});
  auto homeless = inspectIn(dir.path(), args, {"HOME=" + (dir / "nowhere")});
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "a home that is not there is not made";
  for (const auto* r : {&cold, &warm, &cached, &unusable, &homeless}) {
    EXPECT_EQ(r->status, plain.status) << r->err;
    EXPECT_EQ(r->out, plain.out);
    EXPECT_EQ(r->err, "");
  }
  auto entries = [](const std::string& d) {
    return std::count_if(std::filesystem::directory_iterator(d), {},
                         [](const auto& e) { return !e.path().filename().string().starts_with('.'); });
  };
  EXPECT_EQ(entries(dir / "cache/brivane-ostrel/fleet"), 6);
  EXPECT_EQ(entries(dir / ".cache/brivane-ostrel/fleet"), 6);
  EXPECT_EQ(entries(dir / "fleet/db1"), 3) << "nothing beside the snapshots";
  for (const char* d : {"fleet/db1", "fleet/db2"}) ::chmod((dir / d).c_str(), 0755);
}

}  // namespace
