// SPDX-License-Identifier: Apache-2.0
// Where the built program takes a password from, against the test server's
// password roles over TCP: the connection string, PGPASSWORD, the password
// file; which one wins; and that no password ever shows.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::json;
using testsupport::WorkDir;

std::string percentEncoded(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST(PasswordSources, PrecedenceEndToEnd) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::string port = testenv::fact("PGTEST_PORT");
  const std::string clean = testenv::fact("PGTEST_CLEAN_DB");
  const std::string clear = testenv::fact("PGTEST_PW_CLEAR_USER");
  const std::string md5 = testenv::fact("PGTEST_PW_MD5_USER");
  const std::string scram = testenv::fact("PGTEST_PW_SCRAM_USER");
  const std::string right = testenv::fact("PGTEST_PW_PASSWORD");
  const std::string wrong = "wrong-pw-7";
  auto uri = [&](const std::string& user, const std::string& pw) {
    return "postgres://" + user + ":" + percentEncoded(pw) + "@" + host + ":" + port + "/postgres";
  };
  // A line for another role first: only the matching line counts.
  auto passfile = [&](const std::string& user, const std::string& pw) {
    return "*:*:*:someone_else:" + wrong + "\n" + host + ":" + port + ":postgres:" + user + ":" + pw + "\n";
  };
  auto refused = [](const std::string& user) {
    return "FATAL: password authentication failed for user \"" + user + "\" (SQLSTATE 28P01)";
  };

  const struct {
    const char* name;
    std::string user;        // -user
    std::string dsn;         // -dsn, if any
    std::string pgpassword;  // PGPASSWORD, if any
    std::string pgpassfile;  // the file PGPASSFILE names, if any
    std::string homePgpass;  // ~/.pgpass, if any
    std::string role;        // who logs in
    std::string failure;     // why the connection fails; empty when it succeeds
  } cases[] = {
      {"URI password", "postgres", uri(scram, right), "", "", "", scram, ""},
      {"URI password beats PGPASSWORD", "postgres", uri(md5, right), wrong, "", "", md5, ""},
      {"wrong URI password beats a right PGPASSWORD", "postgres", uri(clear, wrong), right, "", "", clear,
       refused(clear)},
      {"PGPASSWORD", scram, "", right, passfile(scram, wrong), "", scram, ""},
      {"wrong PGPASSWORD beats a right file", md5, "", wrong, passfile(md5, right), "", md5, refused(md5)},
      {"file named by PGPASSFILE", clear, "", "", passfile(clear, right), "", clear, ""},
      {"~/.pgpass", md5, "", "", "", passfile(md5, right), md5, ""},
      {"PGPASSFILE instead of ~/.pgpass", scram, "", "", passfile(scram, wrong), passfile(scram, right), scram,
       refused(scram)},
      {"empty URI password: the file, matched against the URI's user", "postgres",
       "postgres://" + scram + ":@" + host + ":" + port, wrong, passfile(scram, right), "", scram, ""},
      {"no password anywhere", clear, "", "", "", "", clear,
       "server requested a password, but none was given (set PGPASSWORD or use ~/.pgpass)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    std::vector<std::string> args = testsupport::serverArgs(host, c.user);
    args.insert(args.end(), {"-databases", clean});
    if (!c.dsn.empty()) args.insert(args.end(), {"-dsn", c.dsn});
    std::vector<std::string> env;
    if (!c.pgpassword.empty()) env.push_back("PGPASSWORD=" + c.pgpassword);
    if (!c.pgpassfile.empty()) {
      wd.write("pgpass.conf", c.pgpassfile);
      env.push_back("PGPASSFILE=" + wd.path() + "/pgpass.conf");
    }
    if (!c.homePgpass.empty()) wd.write(".pgpass", c.homePgpass);
    const std::vector<std::string> before = wd.entries();

    auto r = testsupport::runIn(wd, args, env);
    std::string written;
    if (c.failure.empty()) {
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> after = wd.entries();
      ASSERT_EQ(after.size(), before.size() + 1);
      for (const std::string& e : after) {
        if (e.ends_with(".json")) written = wd.read(e);
      }
      const json doc = json::parse(written);
      EXPECT_EQ(doc["meta"]["connected_as"], c.role);
      // The database's own connection logs in with the same password.
      ASSERT_EQ(doc["databases"].size(), 1u);
      EXPECT_EQ(doc["databases"][0]["name"], clean);
      EXPECT_FALSE(doc["databases"][0].contains("error")) << doc["databases"][0]["error"];
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "brivane-ostrel: connect to " + host + ":" + port + "/postgres as " + c.role + ": " + c.failure + "\n");
      EXPECT_EQ(wd.entries(), before);
    }
    for (const std::string& secret : {right, percentEncoded(right), wrong}) {
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
      EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
