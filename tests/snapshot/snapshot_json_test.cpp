// SPDX-License-Identifier: Apache-2.0
#include "snapshot/snapshot_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/document_keys.hpp"
#include "support/result_rows.hpp"

namespace {

using nlohmann::ordered_json;
using testsupport::Rows;

snapshot::QResult ok(std::vector<std::string> cols, Rows rows) {
  return testsupport::makeResult(std::move(cols), std::move(rows));
}

snapshot::QResult failed(std::string code, std::string message) {
  return std::unexpected(snapshot::QError{std::move(code), std::move(message)});
}

TEST(SnapshotJSON, ExampleDocument) {
  snapshot::Snapshot s;
  s.collectedAt = "2025-03-14T09:26:53Z";
  s.host = "localhost";
  s.meta = {"16.4", 160004, false, true, true, "postgres", false, 2140};
  s.cluster["settings"] = ok({"name", "setting", "unit", "source", "boot_val"},
                             {{"max_connections", "100", "", "configuration file", "100"}});
  snapshot::Database db{"postgres", "", snapshot::Results{}};
  (*db.results)["no_pk"] = ok({"schema", "table", "est_rows", "size"}, {});
  (*db.results)["inv_ext"] = ok({"ext"}, {{std::nullopt}});
  s.databases.emplace();
  s.databases->push_back(std::move(db));

  EXPECT_EQ(snapshot::marshalJson(s), R"({
 "format": 1,
 "collector": "brivane-ostrel 1.0.0",
 "collected_at": "2025-03-14T09:26:53Z",
 "host": "localhost",
 "options": {
  "no_query_text": false
 },
 "meta": {
  "server_version": "16.4",
  "version_num": 160004,
  "in_recovery": false,
  "superuser": true,
  "stats_priv": true,
  "connected_as": "postgres",
  "tls": false,
  "duration_ms": 2140
 },
 "cluster": {
  "settings": {
   "result": {
    "cols": [
     "name",
     "setting",
     "unit",
     "source",
     "boot_val"
    ],
    "rows": [
     [
      "max_connections",
      "100",
      "",
      "configuration file",
      "100"
     ]
    ]
   }
  }
 },
 "databases": [
  {
   "name": "postgres",
   "results": {
    "inv_ext": {
     "result": {
      "cols": [
       "ext"
      ],
      "rows": [
       [
        null
       ]
      ]
     }
    },
    "no_pk": {
     "result": {
      "cols": [
       "schema",
       "table",
       "est_rows",
       "size"
      ],
      "rows": []
     }
    }
   }
  }
 ]
})");
}

TEST(SnapshotJSON, MembersWrittenOrOmitted) {
  snapshot::Snapshot bare;
  auto j = ordered_json::parse(snapshot::marshalJson(bare));
  EXPECT_EQ(testsupport::keysOf(j), testsupport::kRootKeysBare);
  EXPECT_EQ(j["options"].dump(), R"({"no_query_text":false})");
  EXPECT_EQ(j["cluster"].dump(), "{}");
  EXPECT_TRUE(j["databases"].is_null());

  snapshot::Snapshot full;
  full.client = "acme";
  full.email = "ops@example.com";
  full.options = {true, -1};
  full.cluster["top_queries"] = failed("", "read tcp: i/o timeout");
  full.databases.emplace();
  full.databases->push_back({"a", "", std::nullopt});
  full.databases->push_back({"b", "connection refused", std::nullopt});
  full.databases->push_back({"c", "", snapshot::Results{}});
  snapshot::Results results;
  results["coded"] = failed("42P01", "relation \"x\" does not exist");
  results["empty"] = ok({}, {});
  full.databases->push_back({"d", "partial", std::move(results)});
  j = ordered_json::parse(snapshot::marshalJson(full));

  struct Case {
    const char* pointer;
    const char* want;
  };
  const Case cases[] = {
      {"/client", R"("acme")"},
      {"/email", R"("ops@example.com")"},
      {"/options", R"({"no_query_text":true,"ram_bytes":-1})"},
      {"/cluster", R"({"top_queries":{"error":{"message":"read tcp: i/o timeout"}}})"},
      {"/databases/0", R"({"name":"a"})"},
      {"/databases/1", R"({"name":"b","error":"connection refused"})"},
      {"/databases/2", R"({"name":"c"})"},
      {"/databases/3", R"({"name":"d","error":"partial","results":{"coded":{"error":{"code":"42P01","message":)"
                       R"("relation \"x\" does not exist"}},"empty":{"result":{"cols":[],"rows":[]}}}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(j.at(ordered_json::json_pointer(c.pointer)).dump(), c.want) << c.pointer;
  EXPECT_EQ(testsupport::keysOf(j), testsupport::kRootKeys);

  snapshot::Snapshot noDatabases;
  noDatabases.databases.emplace();
  EXPECT_EQ(ordered_json::parse(snapshot::marshalJson(noDatabases))["databases"].dump(), "[]");
}

TEST(SnapshotJSON, MapMembersInByteOrder) {
  snapshot::Snapshot s;
  for (const char* k : {"z", "\xc3\xa9", "A", "a_b", "a", "_", "a b"}) s.cluster[k] = ok({}, {});
  auto j = ordered_json::parse(snapshot::marshalJson(s));
  EXPECT_EQ(testsupport::keysOf(j["cluster"]), (std::vector<std::string>{"A", "_", "a", "a b", "a_b", "z", "\xc3\xa9"}));
}

TEST(SnapshotJSON, BufferAllocatedOnceAndNotMuchLarger) {
  for (int databases : {1, 4, 9}) {
    snapshot::Snapshot s;
    s.databases.emplace();
    for (int d = 0; d < databases; ++d) {
      snapshot::Results results;
      for (int c = 0; c < 6; ++c) {
        Rows rows;
        for (int r = 0; r < 40; ++r) {
          rows.push_back({"public", "table_" + std::to_string(r), std::to_string(r * 1009), std::nullopt, "t"});
        }
        results["check_" + std::to_string(c)] = ok({"schema", "table", "n_live_tup", "last_vacuum", "ok"}, std::move(rows));
      }
      s.databases->push_back({"db" + std::to_string(d), "", std::move(results)});
    }
    s.cluster["settings"] = ok({"name", "setting"}, {{"work_mem", "4096"}});
    std::string doc = snapshot::marshalJson(s);
    EXPECT_GE(doc.capacity(), doc.size()) << databases;
    EXPECT_LE(doc.capacity(), doc.size() * 6 / 5) << databases;
  }
}

}  // namespace
