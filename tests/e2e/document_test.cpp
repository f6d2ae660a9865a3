// SPDX-License-Identifier: Apache-2.0
// The snapshot file the built program writes: its structure, read back, and
// its exact byte layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>

#include "support/document_keys.hpp"
#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::ordered_json;
using testsupport::WorkDir;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) {
    s.replace(i, from.size(), to);
  }
}

// The bytes the writing rules give for a parsed document (members kept in
// the order read). The library's one-space layout is that of the rules; of
// the characters it leaves as they are, the rules escape these five, which
// can stand only inside strings.
std::string laidOut(const ordered_json& doc) {
  std::string s = doc.dump(1);
  for (const auto& [raw, escaped] : std::vector<std::pair<std::string, std::string>>{
           {"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"}, {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"}}) {
    replaceAll(s, raw, escaped);
  }
  return s;
}

// Empty when the texts are equal, else where they first differ: the whole
// document would be too long to read in a failure message.
std::string firstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t i = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  std::size_t from = i < 40 ? 0 : i - 40;
  return "at byte " + std::to_string(i) + ": written \"" + got.substr(from, 80) + "\", expected \"" +
         want.substr(from, 80) + "\"";
}

// One stored outcome: a result with columns and rows of texts or nulls, or
// an error with a message.
void expectOutcome(const ordered_json& q, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(q.size(), 1u);
  if (q.contains("error")) {
    EXPECT_TRUE(q["error"]["message"].is_string());
    return;
  }
  const ordered_json& r = q["result"];
  ASSERT_EQ(testsupport::keysOf(r), (std::vector<std::string>{"cols", "rows"}));
  ASSERT_TRUE(r["cols"].is_array() && r["rows"].is_array());
  for (const auto& c : r["cols"]) EXPECT_TRUE(c.is_string());
  for (const auto& row : r["rows"]) {
    ASSERT_EQ(row.size(), r["cols"].size());
    for (const auto& v : row) EXPECT_TRUE(v.is_string() || v.is_null());
  }
}

void expectOutcomes(const ordered_json& map, const std::string& where) {
  std::vector<std::string> names = testsupport::keysOf(map);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << where;
  for (const auto& [name, q] : map.items()) expectOutcome(q, where + "/" + name);
}

TEST(Document, StructureAndLayout) {
  const std::string host = testenv::fact("PGTEST_HOST");
  const std::string user = testenv::fact("PGTEST_SUPERUSER");
  const std::string client = "A<B>&C\x01\t\"\\\u2028\u00e9";
  const std::vector<std::string> base = testsupport::serverArgs(host, user);
  // Named, since other tests add databases to the shared server.
  const std::string fixtureDbs = testenv::fact("PGTEST_CLEAN_DB") + "," + testenv::fact("PGTEST_FAULTS_DB") + "," +
                                 testenv::fact("PGTEST_LOCKED_DB") + ",postgres";
  const struct {
    const char* name;
    std::vector<std::string> extra;
    std::vector<std::string> members;
    ordered_json options;
    bool databases;
  } cases[] = {
      {"client, e-mail, RAM, the fixture's databases",
       {"-client", client, "-email", "ops@example.com", "-ram", "64GB", "-databases", fixtureDbs},
       testsupport::kRootKeys,
       {{"no_query_text", false}, {"ram_bytes", 68719476736}},
       true},
      {"nothing optional, no database",
       {"-databases", ",", "-no-query-text"},
       testsupport::kRootKeysBare,
       {{"no_query_text", true}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir wd;
    std::vector<std::string> args = base;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = testsupport::runIn(wd, args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(wd.entries().size(), 1u);
    const std::string bytes = wd.read(wd.entries()[0]);
    const ordered_json doc = ordered_json::parse(bytes);

    EXPECT_EQ(firstDifference(bytes, laidOut(doc)), "");
    EXPECT_EQ(testsupport::keysOf(doc), c.members);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["collector"], "brivane-ostrel 1.0.0");
    const std::string at = doc["collected_at"];
    std::tm t{};
    const char* end = strptime(at.c_str(), "%Y-%m-%dT%H:%M:%SZ", &t);
    EXPECT_TRUE(at.size() == 20 && end != nullptr && *end == '\0') << at;
    EXPECT_EQ(doc["host"], host);
    EXPECT_EQ(doc["options"].dump(), c.options.dump());

    const ordered_json& meta = doc["meta"];
    EXPECT_EQ(testsupport::keysOf(meta), (std::vector<std::string>{"server_version", "version_num", "in_recovery", "superuser",
                                                    "stats_priv", "connected_as", "tls", "duration_ms"}));
    EXPECT_TRUE(
        meta["server_version"].get<std::string>().starts_with(std::to_string(meta["version_num"].get<int>() / 10000)));
    EXPECT_EQ(meta["version_num"], std::stoll(testenv::fact("PGTEST_VERSION")));
    EXPECT_EQ(meta["in_recovery"], false);
    EXPECT_EQ(meta["superuser"], true);
    EXPECT_EQ(meta["stats_priv"], true);
    EXPECT_EQ(meta["connected_as"], user);
    EXPECT_EQ(meta["tls"], true);  // the server offers TLS, and -sslmode prefer takes it
    EXPECT_TRUE(meta["duration_ms"].is_number_integer());

    expectOutcomes(doc["cluster"], "cluster");
    // The faults database has pg_stat_statements.
    EXPECT_EQ(doc["cluster"].contains("top_queries"), c.databases);
    if (!c.databases) {
      EXPECT_TRUE(doc["databases"].is_null());
      continue;
    }
    EXPECT_NE(bytes.find("\n \"client\": \"A\\u003cB\\u003e\\u0026C\\u0001\\t\\\"\\\\\\u2028\u00e9\",\n"),
              std::string::npos);
    EXPECT_EQ(doc["client"], client);
    EXPECT_EQ(doc["email"], "ops@example.com");
    EXPECT_EQ(doc["databases"].size(), 4u);
    for (const auto& d : doc["databases"]) {
      EXPECT_EQ(testsupport::keysOf(d), (std::vector<std::string>{"name", "results"}));
      EXPECT_EQ(d["results"].size(), 16u);
      expectOutcomes(d["results"], d["name"]);
    }
  }
}

}  // namespace
