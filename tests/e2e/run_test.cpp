// SPDX-License-Identifier: Apache-2.0
// The built program against the test server, as an operator runs it: exit
// status, standard output, standard error and the snapshot file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>

#include "cli/snapshot_name.hpp"
#include "peers/run_peer.hpp"
#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::json;
using testsupport::runIn;
using testsupport::serverArgs;
using testsupport::WorkDir;

const std::string kHint =
    "\nTo get your report, run the same command again with -upload -email dba@example.com, or send this file to "
    "Kelmora.\n";

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string machineName() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// The instant of a time stamp written in fmt, read as UTC.
std::optional<std::time_t> instant(const std::string& text, const char* fmt) {
  std::tm t{};
  const char* end = strptime(text.c_str(), fmt, &t);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return timegm(&t);
}

std::vector<std::string> visited(const json& doc) {
  std::vector<std::string> names;
  if (doc["databases"].is_array()) {
    for (const json& d : doc["databases"]) names.push_back(d["name"]);
  }
  return names;
}

// The progress lines for the databases the document lists.
std::string progress(const json& doc) {
  std::string out = "Connected to PostgreSQL " + doc["meta"]["server_version"].get<std::string>() + " as " +
                    doc["meta"]["connected_as"].get<std::string>() + ". Collecting cluster data\u2026\n";
  for (const std::string& name : visited(doc)) out += "  database " + name + "\u2026\n";
  return out;
}

// The summary lines as they follow from the document and the file.
std::string summary(const json& doc, bool noQueryText, const std::string& path, std::size_t bytes) {
  std::size_t queries = doc["cluster"].size();
  if (doc["databases"].is_array()) {
    for (const json& d : doc["databases"]) queries += d.contains("results") ? d["results"].size() : 0;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", doc["meta"]["duration_ms"].get<double>() / 1000);
  EXPECT_LE(bytes, 1u << 20) << "the size below is written in kB only up to 1 MiB";
  return "\nCollected PostgreSQL " + doc["meta"]["server_version"].get<std::string>() + " on " +
         doc["host"].get<std::string>() + ": " + std::to_string(visited(doc).size()) + " databases, " +
         std::to_string(queries) + " catalog queries, " + seconds + " s.\n" +
         (noQueryText ? "SQL text of sessions and statements: not collected (-no-query-text).\n"
                      : "SQL text of sessions and statements: included, normalised (use -no-query-text to leave it "
                        "out).\n") +
         "Saved to " + path + " (" + std::to_string(bytes / 1024) +
         " kB). This file is exactly what would be uploaded.\n";
}

// The one snapshot file in dir (relative to the working directory); fails the
// test when dir holds anything else.
std::string snapshotFile(const WorkDir& wd, const std::string& dir) {
  std::vector<std::string> want;  // "a", "a/b", "a/b/c"
  for (std::size_t i = dir.find('/'); dir != "."; i = dir.find('/', i + 1)) {
    want.push_back(dir.substr(0, i));
    if (i == std::string::npos) break;
  }
  std::vector<std::string> got = wd.entries();
  if (got.size() != want.size() + 1) {
    ADD_FAILURE() << "expected the directories of " << dir << " and one file, got " << testing::PrintToString(got);
    return "";
  }
  std::string file = got.back();
  got.pop_back();
  EXPECT_EQ(got, want);
  return file;
}

TEST(Run, CollectsWritesAndSummarises) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::string user = testenv::fact("PGTEST_SUPERUSER");
  const std::vector<std::string> fixtureDbs = {testenv::fact("PGTEST_CLEAN_DB"), testenv::fact("PGTEST_FAULTS_DB"),
                                               testenv::fact("PGTEST_LOCKED_DB"), "postgres"};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string dir;  // where the file lands, as the summary names it
    bool noQueryText;
    std::string shownHost;  // in the document, the summary and (made safe) the file name
    bool tls;
  } cases[] = {
      {"tcp from the options, TLS as the server offers it", serverArgs(host, user), {}, ".", false, host, true},
      {"socket directory from the environment, nested -out, -no-query-text",
       {"-out", "./a//b/c/", "-no-query-text"},
       {"PGHOST=" + testenv::fact("PGTEST_SOCKET_DIR"), "PGPORT=" + testenv::fact("PGTEST_PORT"), "PGUSER=" + user},
       "a/b/c",
       true,
       machineName(),
       false},
      {"verified TLS from the environment",
       serverArgs(host, user),
       {"PGSSLMODE=verify-full", "PGSSLROOTCERT=" + testenv::fact("PGTEST_CA_FILE")},
       ".",
       false,
       host,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    // A zone east of UTC, so that the file name's local time and the
    // document's UTC time differ.
    auto r = runIn(wd, c.args, c.env + std::vector<std::string>{"TZ=OST-5:30"});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string path = snapshotFile(wd, c.dir);
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string prefix = "brivane-ostrel-" + cli::safeName(c.shownHost) + "-";
    ASSERT_TRUE(name.starts_with(prefix) && name.ends_with(".json")) << name;
    const std::string stamp = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    const std::string bytes = wd.read(path);
    const json doc = json::parse(bytes);

    // The file name carries local time, "collected_at" UTC, taken a moment earlier.
    auto local = instant(stamp, "%Y-%m-%d-%H%M%S");
    auto utc = instant(doc["collected_at"], "%Y-%m-%dT%H:%M:%SZ");
    ASSERT_TRUE(local && utc && stamp.size() == 17) << stamp << " " << doc["collected_at"];
    EXPECT_GE(*local - 19800 - *utc, 0);
    EXPECT_LE(*local - 19800 - *utc, 60);

    struct stat st {};
    ASSERT_EQ(stat((wd.path() + "/" + path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(doc["host"], c.shownHost);
    EXPECT_EQ(doc["options"]["no_query_text"], c.noQueryText);
    EXPECT_EQ(doc["meta"]["tls"], c.tls);
    // Every database, in the server's (byte) order; others may come and go
    // on the shared server.
    std::vector<std::string> dbs = visited(doc);
    EXPECT_TRUE(std::is_sorted(dbs.begin(), dbs.end()));
    for (const std::string& db : fixtureDbs) EXPECT_NE(std::find(dbs.begin(), dbs.end(), db), dbs.end()) << db;
    for (const json& d : doc["databases"]) {
      if (std::find(fixtureDbs.begin(), fixtureDbs.end(), d["name"]) != fixtureDbs.end()) {
        EXPECT_EQ(d["results"].size(), 16u) << d["name"];
      }
    }

    EXPECT_EQ(r.err, progress(doc));
    EXPECT_EQ(r.out, summary(doc, c.noQueryText, path, bytes.size()) + kHint);
  }
}

TEST(Run, DatabaseSelection) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::string clean = testenv::fact("PGTEST_CLEAN_DB");
  const std::string faults = testenv::fact("PGTEST_FAULTS_DB");
  const std::string locked = testenv::fact("PGTEST_LOCKED_DB");
  const struct {
    std::string databases;
    std::string user;
    std::vector<std::string> visited;  // in server order
    std::string refused;               // a visited database the role may not connect to
  } cases[] = {
      {" " + faults + " ," + clean + " ", testenv::fact("PGTEST_SUPERUSER"), {clean, faults}, ""},
      {clean + ",no_such_db", testenv::fact("PGTEST_SUPERUSER"), {clean}, ""},
      {",", testenv::fact("PGTEST_SUPERUSER"), {}, ""},
      {"postgres," + locked, testenv::fact("PGTEST_MONITOR_USER"), {locked, "postgres"}, locked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.databases + " as " + c.user);
    WorkDir wd;
    auto r = runIn(wd, serverArgs(host, c.user) + std::vector<std::string>{"-databases", c.databases});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string path = snapshotFile(wd, ".");
    const std::string bytes = wd.read(path);
    const json doc = json::parse(bytes);

    EXPECT_EQ(visited(doc), c.visited);
    if (c.visited.empty()) {
      EXPECT_TRUE(doc["databases"].is_null());
    }
    for (const json& d : doc["databases"]) {
      if (d["name"] == c.refused) {
        EXPECT_FALSE(d.contains("results"));
        EXPECT_NE(d["error"].get<std::string>().find("permission denied for database \"" + c.refused + "\""),
                  std::string::npos)
            << d["error"];
      } else {
        EXPECT_FALSE(d.contains("error")) << d["error"];
        EXPECT_EQ(d["results"].size(), 16u);
      }
    }
    EXPECT_EQ(doc["meta"]["connected_as"], c.user);
    EXPECT_EQ(r.err, progress(doc));
    EXPECT_EQ(r.out, summary(doc, false, path, bytes.size()) + kHint);
  }
}

// A primary and its standby on one host, collected in the same second: each
// snapshot gets a file of its own. A taken name is never replaced; the next
// free one ("-2", "-3", …) is used and printed. Every name of the next two
// minutes is taken beforehand, so the runs meet taken names whatever the clock.
TEST(Run, RunsInOneSecondKeepEverySnapshot) {
  const std::string host = testenv::fact("PGTEST_HOST");
  WorkDir wd;
  std::map<std::string, std::string> taken;  // name → content
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t < now + 120; ++t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    const std::string name = cli::snapshotFileName(host, utc);
    taken[name] = "taken: " + name;
    wd.write(name, taken[name]);
  }
  const struct {
    std::string port;
    bool standby;
  } runs[] = {{testenv::fact("PGTEST_PORT"), false}, {testenv::fact("PGTEST_STANDBY_PORT"), true}};
  std::map<std::string, std::vector<int>> chosen;  // time stamp → the numbers the runs took, in order
  for (const auto& run : runs) {
    auto r = runIn(wd,
                   {"-host", host, "-port", run.port, "-user", testenv::fact("PGTEST_SUPERUSER"), "-databases",
                    testenv::fact("PGTEST_CLEAN_DB")},
                   {"TZ=UTC"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Saved to (brivane-ostrel-[^ ]*-(\d{4}-\d\d-\d\d-\d{6})-(\d+)\.json) \()")))
        << r.out;
    EXPECT_EQ(json::parse(wd.read(m[1]))["meta"]["in_recovery"], run.standby);
    chosen[m[2]].push_back(std::stoi(m[3]));
  }
  EXPECT_EQ(wd.entries().size(), taken.size() + 2);
  for (const auto& [name, content] : taken) EXPECT_EQ(wd.read(name), content) << name;
  for (const auto& [stamp, numbers] : chosen) {
    std::vector<int> want(numbers.size());
    std::iota(want.begin(), want.end(), 2);
    EXPECT_EQ(numbers, want) << stamp;
  }
}

// After the rename the directory itself is synced, so that a power cut
// after "Saved to" cannot lose the file. Seen through the system calls.
TEST(Run, SyncsTheDirectoryAfterTheRename) {
  WorkDir wd;
  const std::string log = wd / "strace.log";
  // The leak checker of a sanitizer build cannot run under ptrace.
  std::vector<std::string> argTexts = {"/usr/bin/strace", "-f", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                       "trace=rename,renameat,renameat2,open,openat,fsync", OSTREL_BINARY, "-out",
                                       "out", "-databases", testenv::fact("PGTEST_CLEAN_DB")};
  for (const std::string& a : serverArgs(testenv::fact("PGTEST_HOST"), testenv::fact("PGTEST_SUPERUSER"))) {
    argTexts.push_back(a);
  }
  std::vector<char*> argv;
  for (std::string& a : argTexts) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto r = testsupport::runChild(
      [&] {
        if (chdir(wd.path().c_str()) == 0) execv(argv[0], argv.data());
        _exit(127);
      },
      "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // rename(".../out/.brivane-ostrel-….json.XXXXXX", "out/brivane-ostrel-….json"), then
  // openat(…, "out/", O_RDONLY|O_DIRECTORY…) = N and fsync(N) = 0.
  std::smatch m;
  const std::string calls = text.str();
  ASSERT_TRUE(std::regex_search(calls, m,
                                std::regex(R"(rename\w*\([^\n]*"out/brivane-ostrel-[^"]*\.json"[^\n]*= 0\n)"
                                           R"(([^\n]*\n)*?\d+ +openat\([^"]*"out/?", O_RDONLY[^)]*O_DIRECTORY[^\n]*= (\d+)\n)"
                                           R"(([^\n]*\n)*?\d+ +fsync\((\d+)\) += 0)")))
      << calls;
  EXPECT_EQ(m[3], m[5]);
}

// Texts from the server reach the terminal with their control characters
// escaped (no title change, no hidden output); the file keeps them exactly.
TEST(Run, ServerTextReachesTheTerminalEscaped) {
  const std::string version = "15.0\x1b]0;owned\a\x1b[8m";
  const std::string shownVersion = "15.0\\x1b]0;owned\\a\\x1b[8m";
  const std::string db = "shop\x1b[2J\xc2\x9b";
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> identity;
    int status;
    std::string err;
  } cases[] = {
      {"progress and summary", {"150000", "f", "t", "t", "me\r"}, 0,
       "Connected to PostgreSQL " + shownVersion + " as me\\r. Collecting cluster data\u2026\n"
       "  database shop\\x1b[2J\\u009b\u2026\n"},
      {"a fatal message", {"90600", "f", "t", "t", "me"}, 1,
       "brivane-ostrel: PostgreSQL " + shownVersion + " is older than 10 and not supported\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peers::RunPeer peer({.serverVersion = version, .identity = c.identity, .databases = {db}});
    WorkDir wd;
    auto r = runIn(wd, {"-host", "127.0.0.1", "-port", peer.port(), "-user", "me", "-dbname", db, "-sslmode",
                        "disable", "-out", "out"});
    peer.wait();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ((r.out + r.err).find_first_of("\x1b\a\r"), std::string::npos);
    if (c.status != 0) continue;
    EXPECT_TRUE(r.out.starts_with("\nCollected PostgreSQL " + shownVersion + " on 127.0.0.1: 1 databases")) << r.out;
    json doc = json::parse(wd.read("out/" + wd.entries().back().substr(4)));
    EXPECT_EQ(doc["meta"]["server_version"], version);
    EXPECT_EQ(doc["databases"][0]["name"], db);
  }
}

TEST(Run, StopsEarlyOrFails) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::vector<std::string> server = serverArgs(host, testenv::fact("PGTEST_SUPERUSER"));
  const std::string secret = "s3cret-pw";

  WorkDir helpDir;
  auto help = runIn(helpDir, {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  ASSERT_TRUE(help.err.starts_with("brivane-ostrel 1.0.0 \u2013 PostgreSQL health data collector")) << help.err;
  const std::string usage = help.err;

  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"help with two dashes", {"--help"}, 0, "", usage},
      {"-version ends the run", server + std::vector<std::string>{"-upload", "-email", "ops", "-version"}, 0,
       "brivane-ostrel 1.0.0\n", ""},
      {"undefined option", server + std::vector<std::string>{"-nosuch"}, 2, "",
       "flag provided but not defined: -nosuch\n" + usage},
      {"bad boolean", {"--upload=maybe"}, 2, "", "invalid boolean value \"maybe\" for -upload: parse error\n" + usage},
      {"refused connection", server + std::vector<std::string>{"-port", "1"}, 1, "",
       "brivane-ostrel: connect to " + host + ":1/postgres as postgres: dial tcp " + host +
           ":1: connect: connection refused\n"},
      {"unverifiable server certificate", server + std::vector<std::string>{"-sslmode", "verify-full"}, 1, "",
       "brivane-ostrel: connect to " + host + ":" + testenv::fact("PGTEST_PORT") +
           "/postgres as postgres: TLS handshake: x509: unable to get local issuer certificate\n"},
      {"-upload without an address", server + std::vector<std::string>{"-upload", "-email", "ops"}, 1, "",
       "brivane-ostrel: -upload needs -email: the report link is sent to that address\n"},
      {"port beyond 65535", server + std::vector<std::string>{"-port", "70000"}, 1, "",
       "brivane-ostrel: invalid port \"70000\": not in 1-65535\n"},
      {"invalid -ram", server + std::vector<std::string>{"-ram", "64GiB"}, 1, "",
       "brivane-ostrel: invalid -ram: cannot parse \"64GiB\" (use e.g. 32GB)\n"},
      {"invalid -dsn URI", server + std::vector<std::string>{"-dsn", "postgres://u:" + secret + "@" + host + ":x/db"},
       1, "",
       "brivane-ostrel: invalid -dsn: parse \"postgres://u:xxxxx@" + host +
           ":x/db\": invalid port \":x\" after host\n"},
      // "host" may as well be the rest of a password holding a space: it is not shown.
      {"invalid -dsn pairs", server + std::vector<std::string>{"-dsn", "password=" + secret + " host = x"}, 1, "",
       "brivane-ostrel: invalid -dsn: expected key=value, got \"xxxxx\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    auto r = runIn(wd, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
    EXPECT_EQ(wd.entries(), std::vector<std::string>{});
  }
}

}  // namespace
