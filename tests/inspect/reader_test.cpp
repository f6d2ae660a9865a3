// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <utility>

#include "support/inspect/snapshot_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::failed;
using inspecttest::ok;

std::vector<std::vector<std::optional<std::string>>> rowsOf(const inspect::Table& t) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (size_t r = 0; r < t.rowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (size_t c = 0; c < t.columns().size(); ++c) {
      auto v = t.cell(r, c);
      row.push_back(v ? std::optional<std::string>(*v) : std::nullopt);
    }
  }
  return rows;
}

TEST(SnapshotReader, ReadsWhatTheCollectorWrites) {
  snapshot::Snapshot s = inspecttest::primary();
  s.client = "Acme & <Söhne>";
  s.options = {true, int64_t{64} << 30};
  s.meta = {"15.8 (Debian)", 150008, true, false, true, "monitor", false, 98765};
  const std::string hostile = "a\"b\\c\n\t\x1b[31m<tag>&amp;\u2028\u00e9";
  s.cluster["settings"] = ok({"name", "setting"}, {{"fsync", "off"}, {hostile, std::nullopt}, {"", ""}});
  s.cluster["hba"] = failed("42501", "permission denied for view pg_hba_file_rules");
  s.cluster["top_queries"] = failed("", "read tcp 127.0.0.1:5432: i/o timeout");
  auto& shop = inspecttest::addDatabase(s, "shop");
  (*shop.results)["no_pk"] = ok({"schema", "table", "est_rows"}, {{"public", "audit_log", "5000"}});
  (*shop.results)["inv_ext"] = ok({"ext"}, {});
  inspecttest::addDatabase(s, "gone").error = "FATAL: database \"gone\" does not exist";

  inspect::Document d = inspecttest::parsed(s);

  EXPECT_EQ(d.format, 1);
  EXPECT_EQ(d.collector, "brivane-ostrel 1.0.0");
  EXPECT_EQ(d.collectedAt, "2025-03-14T09:26:53Z");
  EXPECT_EQ(d.host, "db1.example.com");
  EXPECT_EQ(d.client, "Acme & <Söhne>");
  EXPECT_TRUE(d.noQueryText);
  EXPECT_EQ(d.ramBytes, int64_t{64} << 30);
  EXPECT_EQ(d.meta.serverVersion, "15.8 (Debian)");
  EXPECT_EQ(d.meta.versionNum, 150008);
  EXPECT_TRUE(d.meta.inRecovery);
  EXPECT_FALSE(d.meta.superuser);
  EXPECT_TRUE(d.meta.statsPriv);
  EXPECT_EQ(d.meta.connectedAs, "monitor");
  EXPECT_FALSE(d.meta.tls);
  EXPECT_EQ(d.meta.durationMs, 98765);

  ASSERT_EQ(d.cluster.size(), 3u);
  const inspect::CheckResult* settings = inspect::findCheck(d.cluster, checks::Id::Settings);
  ASSERT_TRUE(settings && settings->table);
  EXPECT_FALSE(settings->error);
  EXPECT_EQ(settings->table->columns(), (std::vector<std::string>{"name", "setting"}));
  using Cells = std::vector<std::vector<std::optional<std::string>>>;
  EXPECT_EQ(rowsOf(*settings->table), (Cells{{"fsync", "off"}, {hostile, std::nullopt}, {"", ""}}));
  EXPECT_EQ(settings->table->text(1, "setting"), "");
  EXPECT_EQ(settings->table->text(0, "no such column"), "");

  const inspect::CheckResult* hba = inspect::findCheck(d.cluster, checks::Id::Hba);
  ASSERT_TRUE(hba && hba->error);
  EXPECT_FALSE(hba->table);
  EXPECT_EQ(hba->error->code, "42501");
  EXPECT_EQ(hba->error->message, "permission denied for view pg_hba_file_rules");
  EXPECT_EQ(inspect::findCheck(d.cluster, checks::Id::TopQueries)->error->code, "");

  ASSERT_EQ(d.databases.size(), 2u);
  EXPECT_EQ(d.databases[0].name, "shop");
  EXPECT_FALSE(d.databases[0].connectError);
  const inspect::CheckResult* noPk = inspect::findCheck(d.databases[0].results, checks::Id::NoPk);
  ASSERT_TRUE(noPk && noPk->table);
  EXPECT_EQ(rowsOf(*noPk->table), (Cells{{"public", "audit_log", "5000"}}));
  EXPECT_EQ(inspect::findCheck(d.databases[0].results, checks::Id::InvExt)->table->rowCount(), 0u);
  EXPECT_EQ(d.databases[1].name, "gone");
  EXPECT_EQ(d.databases[1].connectError, "FATAL: database \"gone\" does not exist");
  EXPECT_TRUE(d.databases[1].results.empty());
}

TEST(SnapshotReader, ToleratesWhatALaterWriterMayAdd) {
  // Unknown members anywhere are skipped whole; columns may follow the rows.
  auto d = inspect::parseSnapshot(R"({"format": 1, "future": {"x": [1, {"y": null}]},
    "meta": {"server_version": "17.2", "new_flag": true},
    "cluster": {"slots": {"result": {"rows": [["a", null]], "cols": ["slot_name", "active"], "stats": 3}, "ms": 4}},
    "databases": null, "trailer": [[[]]]})");
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->meta.serverVersion, "17.2");
  EXPECT_TRUE(d->databases.empty());
  const inspect::Table& slots = *inspect::findCheck(d->cluster, checks::Id::Slots)->table;
  EXPECT_EQ(slots.text(0, "slot_name"), "a");
  EXPECT_FALSE(slots.cell(0, 1));
}

TEST(SnapshotReader, RefusesWhatIsNotASnapshot) {
  const std::string head = R"({"format": 1, "meta": {}, )";
  auto texts = [](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\"a\", ";
    return out;
  };
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {"", "empty file, not a snapshot"},
      {" \n", "empty file, not a snapshot"},
      {"[1, 2]", "not a snapshot: the document is an array"},
      {"\"text\"", "not a snapshot: the document is a string"},
      {R"({"name": "package", "version": "1.0.0"})", "not a snapshot: no \"format\" member"},
      {R"({"format": 1, "cluster": {}, "databases": null})", "not a snapshot: no \"meta\" member"},
      {R"({"format": 1, "meta": {}, "databases": []})", "not a snapshot: no \"cluster\" member"},
      {R"({"format": 2, "meta": {}})", "format: unsupported snapshot format 2 (this program reads format 1)"},
      {R"({"format": "1"})", "format: expected an integer, found string"},
      {R"({"format": 1, "meta": {"version_num": "160004"}})", "meta.version_num: expected an integer, found string"},
      {R"({"format": 1, "meta": {"version_num": 16.4}})", "meta.version_num: expected an integer, found 16.4"},
      {R"({"format": 1, "meta": {"duration_ms": 99999999999999999999}})", "meta.duration_ms: expected an integer, found 99999999999999999999"},
      {R"({"format": 1, "meta": {"duration_ms": 18446744073709551615}})", "meta.duration_ms: integer out of range"},
      {R"({"format": 1, "meta": {"superuser": "t"}})", "meta.superuser: expected a boolean, found string"},
      {R"({"format": 1, "options": [], "meta": {}})", "options: expected an object, found array"},
      {head + R"("cluster": [])", "cluster: expected an object, found array"},
      {head + R"("cluster": {"slots": null})", "cluster.slots: expected an object, found null"},
      {head + R"("cluster": {"slots": {"result": {"cols": "slot_name"}}})",
       "cluster.slots.result.cols: expected an array, found string"},
      {head + R"("cluster": {"slots": {"result": {"cols": ["a"], "rows": [["x"], ["y", "z"]]}}})",
       "cluster.slots.result.rows[1]: a row has 2 values for 1 columns"},
      {head + R"("cluster": {"slots": {"result": {"rows": [["x", "y"]], "cols": ["a"]}}})",
       "cluster.slots.result: a row has 2 values for 1 columns"},
      {head + R"("cluster": {"slots": {"result": {"cols": ["a", "b"], "rows": [["x", 5]]}}})",
       "cluster.slots.result.rows[0][1]: expected a string or null, found number"},
      {head + R"("cluster": {"slots": {"result": {"cols": ["a"], "rows": ["x"]}}})",
       "cluster.slots.result.rows[0]: expected an array, found string"},
      {head + R"("cluster": {"slots": {"error": "denied"}})", "cluster.slots.error: expected an object, found string"},
      {head + R"("cluster": {"slots": {"error": {"message": 42}}})",
       "cluster.slots.error.message: expected a string, found number"},
      {head + R"("cluster": {}, "databases": {})", "databases: expected an array or null, found object"},
      {head + R"("cluster": {}, "databases": ["shop"])", "databases[0]: expected an object, found string"},
      {head + R"("cluster": {}, "databases": [{"name": "a"}, {"name": "b", "results": {"no_pk": {"result": {"cols": [1]}}}}])",
       "databases[1].results.no_pk.result.cols[0]: expected a string, found number"},
      {head + R"("cluster": {}, "databases": [{"name": "a", "error": {"message": "x"}}])",
       "databases[0].error: expected a string, found object"},
      {head + R"("databases": null, "cluster": {"slots": {}, "hba": {}, "slots": {"error": {}}}})",
       "cluster.slots: the check appears twice"},
      {head + R"("cluster": {}, "databases": [{"name": "a", "results": {"x": {}, "x": {}}}]})",
       "databases[0].results.x: the check appears twice"},
      {head + R"("cluster": {}, "databases": [{"name": "a"}, {"name": "b"}, {"results": {}, "name": "a"}]})",
       "databases[2]: database \"a\" appears twice"},
      {head + R"("cluster": {}, "databases": [{}, {}]})", "databases[1]: database \"\" appears twice"},
      {head + R"("databases": null, "cluster": {"x": {"result": {"cols": [)" + texts(1664) + R"("b"]}}}})",
       "cluster.x.result.cols[1664]: more than 1664 columns, which no query returns"},
      {head + R"("databases": null, "cluster": {"x": {"result": {"rows": [[)" + texts(1664) + R"(null]]}}}})",
       "cluster.x.result.rows[0][1664]: more than 1664 columns, which no query returns"},
      {head + R"("cluster": {}, "databases": null} trailing)", "invalid JSON: "},
      {"{\"format\": 1, \"host\": \"\xff\"}", "invalid JSON: "},
      {"PGDMP\x01\x0e", "invalid JSON: "},
      {head + R"("cluster": {"slots": {"result": {"cols": ["a"], "rows": [["x")", "cut off: "},
      {R"({"format": 1, "meta": {"server_)", "cut off: "},
  };
  for (const Case& c : cases) {
    auto d = inspect::parseSnapshot(c.json);
    ASSERT_FALSE(d) << c.json;
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(d.error().text().starts_with(c.error)) << c.json << "\n" << d.error().text();
    } else {
      EXPECT_EQ(d.error().text(), c.error) << c.json;
    }
  }
}

// Text that arrives as a head, a piece repeated, and a tail, never held whole.
class RepeatSource final : public base::ByteSource {
 public:
  RepeatSource(std::string head, std::string piece, size_t times, std::string tail)
      : head_(std::move(head)), piece_(std::move(piece)), tail_(std::move(tail)), times_(times) {}
  std::string_view next() override {
    if (!headDone_) return headDone_ = true, head_;
    if (times_ > 0) return --times_, piece_;
    return std::exchange(tail_, std::string());
  }

 private:
  std::string head_, piece_, tail_;
  size_t times_;
  bool headDone_ = false;
};

// Every budget, just within (read) and just past (refused with a message
// that names it), in members the reader keeps and in those it skips alike;
// blanks between tokens are no token and cost nothing.
TEST(SnapshotReader, KeepsToItsBudgets) {
  const std::string head = R"({"format": 1, "meta": {}, "databases": null, "cluster": {)";
  auto repeat = [](std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  // A check whose result holds cells values, in rows of width.
  auto result = [&](const std::string& name, size_t cells, size_t width) {
    std::string cols;
    for (size_t c = 0; c < width; ++c) cols += (c ? ",\"c" : "\"c") + std::to_string(c) + "\"";
    std::string row = "[" + repeat("\"\",", width - 1) + "\"\"]";
    return "\"" + name + "\": {\"result\": {\"cols\": [" + cols + "], \"rows\": [" + repeat(row + ",", cells / width - 1) + row +
           "]}}";
  };
  auto checks = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? ", \"c" : "\"c") + std::to_string(i) + "\": {}";
    return out;
  };
  auto databases = [](size_t n) {
    std::string out = R"({"format": 1, "meta": {}, "cluster": {}, "databases": [)";
    for (size_t i = 0; i < n; ++i) out += (i ? ", {\"name\": \"d" : "{\"name\": \"d") + std::to_string(i) + "\"}";
    return out + "]}";
  };
  // Tables of distinct column lists, 1,664 names each.
  auto columnLists = [&](size_t tables) {
    std::string out;
    for (size_t t = 0; t < tables; ++t) {
      std::string cols;
      for (size_t c = 0; c < 1664; ++c) cols += (c ? ",\"" : "\"") + std::to_string(t) + "." + std::to_string(c) + "\"";
      out += (t ? ", \"t" : "\"t") + std::to_string(t) + "\": {\"result\": {\"cols\": [" + cols + "]}}";
    }
    return out;
  };
  const size_t token = inspect::ReadBudget{}.token;
  const size_t kTableCells = inspect::ReadBudget{}.tableCells;
  const std::string bigString = "\"" + std::string(token - 8, 'x') + "\"";  // with what follows, within kMaxToken
  struct Case {
    std::string name, json, error;  // error "" for a document read
  } cases[] = {
      {"a string of the limit", head + R"("x": {"error": {"message": )" + bigString + "}}}}", ""},
      {"a longer one, skipped", head + R"(}, "later": ")" + std::string(token, 'x') + "\"}", "later: a string or token longer than 8 MiB, more than a snapshot holds"},
      {"structure without a string", head + R"(}, "later": [)" + repeat("null,", token / 5) + "null]}",
       "later: a string or token longer than 8 MiB, more than a snapshot holds"},
      {"a long number", head + R"(}, "later": )" + std::string(token + 1, '1') + "}",
       "later: a string or token longer than 8 MiB, more than a snapshot holds"},
      {"a number cut short by the budget is none", R"({"meta": {}, "databases": null, "cluster": {}, "format": )" + std::string(token + 1, '1') + "}",
       "format: a string or token longer than 8 MiB, more than a snapshot holds"},
      {"blanks are no token", head + "}," + std::string(3 * token, ' ') + R"("later": [)" + std::string(3 * token, '\n') + "1]}", ""},
      {"a result of the limit", head + result("x", kTableCells, 1024) + "}}", ""},
      {"a larger result", head + result("x", kTableCells + 1664, 1664) + "}}",
       "cluster.x.result.rows[1260][512]: a result of more than 2,097,152 values, more than a check returns"},
      {"values of the document", head + result("a", kTableCells, 1024) + "," + result("b", kTableCells, 1024) + "," +
       result("c", kTableCells, 1024) + "," + result("d", kTableCells, 1024) + "," +
       result("e", kTableCells, 1024) + "," + result("f", kTableCells, 1024) + "," +
       result("g", kTableCells, 1024) + "," + result("h", kTableCells, 1024) + "," + result("i", 1024, 1024) + "}}",
       "cluster.i.result.rows[0][0]: more than 16,777,216 result values, more than a snapshot holds"},
      {"checks of the limit", head + checks(inspect::ReadBudget{}.checks) + "}}", ""},
      {"more checks", head + checks(inspect::ReadBudget{}.checks + 1) + "}}", "cluster.c262144: more than 262,144 check results, more than a snapshot holds"},
      {"databases of the limit", databases(inspect::ReadBudget{}.databases), ""},
      {"more databases", databases(inspect::ReadBudget{}.databases + 1), "databases[524288]: more than 524,288 databases, more than a snapshot holds"},
      {"column names of the limit", head + columnLists(39) + "}}", ""},
      {"more column names", head + columnLists(40) + "}}", "cluster.t39.result: more than 65,536 column names, more than a snapshot holds"},
      {"a check name of 1 KiB", head + "\"" + std::string(1024, 'n') + "\": {}}}", ""},
      {"a longer one", head + "\"" + std::string(1025, 'n') + "\": {}}}", "cluster: a member name longer than 1 KiB, more than a snapshot holds"},
      {"a long key in a skipped member", head + R"(}, "later": {")" + std::string(4096, 'k') + "\": 1}}", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = inspect::parseSnapshot(c.json);
    EXPECT_EQ(d ? "" : d.error().text(), c.error);
  }
  // An error of the text before the point where a budget ends it is the
  // text's own, though the budget ran out in the same piece.
  auto early = inspect::parseSnapshot(head + R"(}, "a": tru, "later": ")" + std::string(token, 'x') + "\"}");
  ASSERT_FALSE(early);
  EXPECT_TRUE(early.error().text().starts_with("invalid JSON: ")) << early.error().text().substr(0, 300);
  // The error of a parser that read a long token quotes a short piece of it.
  auto literal = inspect::parseSnapshot(head + R"(}, "later": )" + std::string(100000, 't') + "}");
  ASSERT_FALSE(literal);
  EXPECT_LT(literal.error().text().size(), 200u) << literal.error().text().substr(0, 300);
  EXPECT_TRUE(literal.error().text().starts_with("invalid JSON: ")) << literal.error().text().substr(0, 300);
  // Past 1 GiB of text, plain or inflated, in blanks that are otherwise dropped.
  RepeatSource huge(head + "}, \"later\": ", std::string(1 << 20, ' '), 1024, "1}");
  auto past = inspect::parseSnapshot(huge);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().text(), "later: more than 1 GiB of JSON, more than this program reads");
}

TEST(SnapshotReader, NestsNoDeeperThanTheFormatNeedsWithRoomToSpare) {
  // Arrays in a member the reader skips, below the root (one level above
  // them) and below a check (three): 64 levels in all are read, 65 are not,
  // also when they never close.
  struct Case {
    std::string head, tail, path;
    size_t above;
  };
  const Case cases[] = {
      {R"({"format": 1, "meta": {}, "cluster": {}, "databases": null, "later": )", "}", "later", 1},
      {R"({"format": 1, "meta": {}, "databases": null, "cluster": {"slots": {"later": )", "}}}", "cluster.slots.later", 3},
  };
  for (const Case& c : cases) {
    auto nested = [&](size_t levels, bool closed) {
      size_t arrays = levels - c.above;
      return c.head + std::string(arrays, '[') + (closed ? std::string(arrays, ']') + c.tail : "");
    };
    auto deepest = inspect::parseSnapshot(nested(64, true));
    EXPECT_TRUE(deepest) << deepest.error().text();
    for (bool closed : {true, false}) {
      auto d = inspect::parseSnapshot(nested(65, closed));
      ASSERT_FALSE(d);
      EXPECT_EQ(d.error().text(), c.path + ": nested deeper than 64 levels");
    }
  }
}

TEST(SnapshotReader, ResultsOfACheckWithTheSameColumnsShareOneList) {
  snapshot::Snapshot s = inspecttest::primary();
  for (std::string name : {"a", "b", "c"}) {
    auto& results = *inspecttest::addDatabase(s, name).results;
    results["no_pk"] = ok({"schema", "table", "est_rows", "size"}, {{"public", "t", "1", "8 kB"}});
    results["inv_ext"] = ok({name == "b" ? "extensions" : "ext"}, {});
  }
  inspect::Document d = inspecttest::parsed(s);
  auto columns = [&](size_t db, checks::Id id) { return &inspect::findCheck(d.databases[db].results, id)->table->columns(); };
  EXPECT_EQ(columns(0, checks::Id::NoPk), columns(2, checks::Id::NoPk));
  EXPECT_NE(columns(0, checks::Id::InvExt), columns(1, checks::Id::InvExt));
  EXPECT_EQ(*columns(2, checks::Id::InvExt), std::vector<std::string>{"ext"});
  EXPECT_EQ(inspect::findCheck(d.databases[1].results, checks::Id::NoPk)->table->text(0, "table"), "t");
}

TEST(SnapshotReader, CutOffAnywhereIsAnErrorNeverAPartialDocument) {
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["settings"] = ok({"name", "setting"}, {{"fsync", "on"}, {"work_mem", "4096"}});
  (*inspecttest::addDatabase(s, "shop").results)["no_pk"] = ok({"table"}, {{"audit_log"}});
  std::string doc = snapshot::marshalJson(s);
  for (size_t n = 1; n < doc.size(); ++n) {
    auto d = inspect::parseSnapshot(std::string_view(doc).substr(0, n));
    ASSERT_FALSE(d) << n;
    EXPECT_TRUE(d.error().text().starts_with("cut off: ")) << n << ": " << d.error().text();
  }
}

}  // namespace
