// SPDX-License-Identifier: Apache-2.0
// The findings for machines, each checked by the validator its consumers
// trust: the JSON document by its schema (python3-jsonschema), the plugin
// output by the Monitoring Plugins grammar, the metrics by promtool; for
// the demo snapshot and for one full of hostile texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/file.hpp"
#include "inspect/review/config.hpp"
#include "inspect/review/findings.hpp"
#include "support/inspect/fleet_fixture.hpp"
#include "inspect/machine/fleet_json.hpp"
#include "inspect/machine/json_report.hpp"
#include "inspect/machine/nagios_report.hpp"
#include "inspect/machine/prometheus_report.hpp"
#include "support/inspect/schema_check.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "support/child.hpp"
#include "support/plugin_grammar.hpp"

namespace {

using inspecttest::failed;
using inspecttest::ok;

constexpr int64_t kCollectedAt = 1741944413;  // 2025-03-14T09:26:53Z, the fixtures' time

// Texts that could break a format: its quotes and escapes, line breaks,
// control characters, the plugin format's | = and ', metric syntax.
const std::vector<std::string> kHostile = {
    "a\"b\\c",
    "line\nbreak\r\n",
    "pipe|perf=1;2;3",
    "it's 'quoted'='x'",
    std::string("nul\0\x1b[31m\x07|x=1", 14),
    "} 1\n# TYPE x counter\nx_total 2",
    "\u2028\u00e9\u202e",
    "{\"json\": [1]}",
};

std::string hostile(size_t i) { return kHostile[i % kHostile.size()] + std::to_string(i); }

// A snapshot with hostile texts wherever a machine format writes one: names
// of databases, slots, standbys and columns, cells, notes, errors, and
// numbers that are no numbers. Texts that are not UTF-8 cannot pass the
// reader, so the document gets them afterwards.
inspect::Document hostileDocument() {
  snapshot::Snapshot s = inspecttest::primary();
  s.meta.serverVersion = hostile(1);
  s.cluster["settings"] = ok({"name", "setting", "unit", hostile(2)}, {{"fsync", "off", "", hostile(3)}});
  s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{hostile(4), "2000000000", "0"}, {hostile(4), "1", "1"}});
  s.cluster["slots"] = ok({"slot_name", "slot_type", "database", "active", "retained_bytes", "xmin_age", "catalog_xmin_age"},
                          {{hostile(5), "logical", hostile(6), "f", "5368709120", "1", "1"}});
  s.cluster["repl_primary"] = ok({"application_name", "client", "state", "sync_state", "lag_s", "lag_bytes"},
                                 {{hostile(7), hostile(8), hostile(9), "async", "12", "1e400"}});
  s.cluster["connections"] = ok({"total", "active", "idle", "idle_tx", "max_conn", "reserved"}, {{"50", "1", "1", "1", "100", "3"}});
  s.cluster["archiver"] = failed(hostile(10), hostile(11));
  s.cluster["zz_" + hostile(12)] = ok({hostile(13)}, {{hostile(14)}, {std::nullopt}});
  for (size_t d = 0; d < 2; ++d) {
    auto& db = inspecttest::addDatabase(s, hostile(2 + 8 * d));
    auto& results = *db.results;
    results["sequences"] = ok({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"},
                              {{hostile(15), hostile(16), "integer", "integer", "2000000000", "2147483647"}});
    results["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{d == 0 ? "12 MB" : hostile(17), "UTF8", "C", ""}});
    results["no_pk"] = ok({"schema", "table", "est_rows", "size"}, {{hostile(18), hostile(19), "10", "20 MB"}});
    results["dead_tuples"] = ok({"schema", "table", "live_rows", "dead_rows", "dead_pct", "last_vacuum", "size"},
                                {{hostile(20), hostile(21), "1", "30000", "99.0", std::nullopt, hostile(22)}});
    results["seq_scans"] = failed("", hostile(23));
  }
  inspecttest::addDatabase(s, hostile(24)).error = hostile(25);
  inspect::Document doc = inspecttest::parsed(s);
  doc.host = "host\xff\xfe" + hostile(26);
  doc.databases[1].name = "db\xc3" + hostile(27);
  return doc;
}

// Its review, with an acknowledgement that hides rows, for a reason with
// the characters a configuration line may hold.
inspect::Review hostileReview(const inspect::Document& d, inspect::Config& config) {
  EXPECT_TRUE(inspect::readConfigText("acknowledge no_pk * because it's \"fine\" | x=1;2 \\ {}\n", "t.conf", config));
  inspect::Review r = inspect::review(d, config, "2026-12-17");
  EXPECT_FALSE(r.hidden.empty());
  inspect::FlaggedRow& row = r.findings.front().rows.front();
  row = inspect::FlaggedRow(row.database, row.table, row.row, row.object(), std::string(row.note()) + "\xff note", row.fix(),
                            row.forThePrimary);
  return r;
}

inspect::Document demoDocument() {
  auto bytes = base::readFile(std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/demo.json");
  auto doc = inspect::parseSnapshot(bytes.value());
  return std::move(doc.value());
}

// promtool's verdict on metrics, parse errors and naming lints: "" when none.
std::string promtoolProblems(const std::string& metrics) {
  auto r = testsupport::runProgramAt("/usr/bin/promtool", {"check", "metrics"}, {}, ".", metrics);
  return r.status == 0 && r.out.empty() && r.err.empty() ? "" : r.err + r.out;
}

TEST(MachineFormats, TheDemoInEachFormat) {
  inspect::Document d = demoDocument();
  inspect::Review r = inspect::review(d);

  std::string json = inspect::renderJson(d, r, "brivane-ostrel-inspect 1.0.0");
  EXPECT_EQ(inspecttest::schemaErrors(json), "");
  auto doc = nlohmann::json::parse(json);
  EXPECT_EQ(doc["format_version"], 1);
  EXPECT_EQ(doc["snapshot"]["host"], "db-demo.example.com");
  EXPECT_EQ(doc["counts"], nlohmann::json::parse(R"({"critical": 1, "warning": 4, "suggestion": 3, "information": 2})"));
  ASSERT_EQ(doc["findings"].size(), r.findings.size());
  const auto& settings = doc["findings"][0];
  EXPECT_EQ(settings["check"], "settings");
  EXPECT_EQ(settings["grade"], "critical");
  EXPECT_EQ(settings["rows"][0]["cells"]["name"], "fsync");
  EXPECT_EQ(settings["fix_script"], inspect::fixScript(r.findings[0]));
  const auto& deadRows = doc["findings"][3];
  EXPECT_EQ(deadRows["databases"], nlohmann::json::array({"shop"}));
  EXPECT_EQ(deadRows["rows"][0]["object"], "shop.public.session_cache");
  EXPECT_EQ(doc["findings"][2]["fix_script"], nullptr);  // hba: no SQL mends a line of pg_hba.conf
  EXPECT_EQ(doc["not_collected"][0], nlohmann::json::parse(R"({"check": "long_queries", "database": null, "failed": true,
      "sqlstate": "57014", "message": "canceling statement due to statement timeout"})"));
  EXPECT_EQ(doc["healthy"].size(), r.healthy.size());

  auto plugin = inspect::renderNagios(d, r, kCollectedAt + 3600, std::chrono::hours(26));
  EXPECT_EQ(plugin.state, inspect::PluginState::Critical);
  EXPECT_TRUE(testsupport::isPluginOutput(plugin.text)) << plugin.text;
  EXPECT_TRUE(plugin.text.starts_with(
      "BRIVANE-OSTREL CRITICAL - 1 critical, 4 warnings: settings in the cluster; 2 not collected | critical=1;;;0 "
      "warning=4;;;0 suggestion=3;;;0 information=2;;;0 hidden=0;;;0 not_collected=2;;;0 age=3600s\n"
      "CRITICAL settings in the cluster: Settings that put data, maintenance or memory at risk (fsync, "
      "full_page_writes)\n"))
      << plugin.text;
  EXPECT_TRUE(plugin.text.ends_with("\n\u2026 5 more findings\n")) << plugin.text;

  std::string metrics = inspect::renderPrometheus(d, r);
  EXPECT_EQ(promtoolProblems(metrics), "");
  for (const char* series : {
           "brivane_ostrel_findings{host=\"db-demo.example.com\",grade=\"critical\"} 1\n",
           "brivane_ostrel_finding_rows{host=\"db-demo.example.com\",check=\"hba\",grade=\"warning\"} 4\n",
           "brivane_ostrel_info{host=\"db-demo.example.com\",server_version=\"15.18 (Debian 15.18-0+deb12u1)\","
           "role=\"primary\",collector=\"brivane-ostrel 1.0.0\"} 1\n",
           "brivane_ostrel_database_xid_age_transactions{host=\"db-demo.example.com\",database=\"shop\"} 74\n",
           "brivane_ostrel_connections_used_ratio{host=\"db-demo.example.com\"} 0.0103092783505155\n",
           "brivane_ostrel_database_size_bytes{host=\"db-demo.example.com\",database=\"shop\"} 24117248\n",
       }) {
    EXPECT_NE(metrics.find(series), std::string::npos) << series;
  }
}

// The labels of a server's series: its port and cluster name beside the
// host, as in a fleet; a standby's client without the host mask that
// client_addr::text adds; a slot's active state.
TEST(MachineFormats, MetricsNameTheirServerAndWhatTheyMeasure) {
  snapshot::Snapshot s = inspecttest::primary();
  s.host = "db1";
  s.cluster["settings"] = inspecttest::ok({"name", "setting", "unit"}, {{"port", "5433", ""}, {"cluster_name", "main", ""}});
  s.cluster["repl_primary"] = inspecttest::ok({"application_name", "client", "state", "sync_state", "lag_s", "lag_bytes"},
                                              {{"s1", "10.0.0.2/32", "streaming", "async", "1", "10"},
                                               {"s2", "fe80::1/128", "streaming", "async", "2", "20"},
                                               {"s3", "10.1.0.0/16", "streaming", "async", "3", "30"}});
  s.cluster["slots"] = inspecttest::ok({"slot_name", "slot_type", "database", "active", "retained_bytes", "xmin_age", "catalog_xmin_age"},
                                       {{"used", "physical", "", "t", "1", "0", "0"}, {"gone", "physical", "", "f", "2", "0", "0"}});
  const inspect::Document d = inspecttest::parsed(s);
  const std::string metrics = inspect::renderPrometheus(d, inspect::review(d));
  EXPECT_EQ(promtoolProblems(metrics), "") << metrics;
  for (const char* series : {
           "brivane_ostrel_replication_lag_bytes{host=\"db1\",port=\"5433\",cluster_name=\"main\",application_name=\"s1\",client=\"10.0.0.2\"} 10\n",
           "brivane_ostrel_replication_lag_bytes{host=\"db1\",port=\"5433\",cluster_name=\"main\",application_name=\"s2\",client=\"fe80::1\"} 20\n",
           "brivane_ostrel_replication_lag_bytes{host=\"db1\",port=\"5433\",cluster_name=\"main\",application_name=\"s3\",client=\"10.1.0.0/16\"} 30\n",
           "brivane_ostrel_slot_active{host=\"db1\",port=\"5433\",cluster_name=\"main\",slot=\"used\"} 1\n",
           "brivane_ostrel_slot_active{host=\"db1\",port=\"5433\",cluster_name=\"main\",slot=\"gone\"} 0\n",
       }) {
    EXPECT_NE(metrics.find(series), std::string::npos) << series << metrics;
  }
}

TEST(MachineFormats, HostileTextsBreakNoFormat) {
  inspect::Document d = hostileDocument();
  inspect::Config config;
  inspect::Review r = hostileReview(d, config);
  ASSERT_EQ(r.findings.front().severity, inspect::Severity::Critical);
  ASSERT_EQ(r.findings[2].rule->name(), "sequences");

  std::string json = inspect::renderJson(d, r, "brivane-ostrel-inspect 1.0.0");
  EXPECT_EQ(inspecttest::schemaErrors(json), "");
  // Texts come back as they were; bytes that are not UTF-8 as U+FFFD.
  auto doc = nlohmann::json::parse(json);
  EXPECT_EQ(doc["snapshot"]["host"], "host\ufffd\ufffd" + hostile(26));
  EXPECT_EQ(doc["snapshot"]["server_version"], hostile(1));
  EXPECT_EQ(doc["hidden"][0]["reason"], "it's \"fine\" | x=1;2 \\ {}");
  for (const auto& finding : doc["findings"]) {
    if (finding["check"] == "dead_tuples") {
      EXPECT_EQ(finding["rows"][0]["cells"]["last_vacuum"], nullptr);
    }
  }
  std::string dump = doc.dump();
  for (size_t i : {3, 4, 5, 7, 9, 11, 21, 25}) {
    EXPECT_NE(dump.find(nlohmann::json(hostile(i)).dump()), std::string::npos) << i;
  }

  for (int64_t now : {kCollectedAt + 60, kCollectedAt + 100 * 3600}) {
    auto plugin = inspect::renderNagios(d, r, now, std::chrono::hours(26));
    EXPECT_TRUE(testsupport::isPluginOutput(plugin.text)) << plugin.text;
    EXPECT_EQ(plugin.text.find('\r'), std::string::npos);
    EXPECT_EQ(plugin.state, now == kCollectedAt + 60 ? inspect::PluginState::Critical : inspect::PluginState::Unknown);
  }
  d.collectedAt = hostile(0);
  auto unknown = inspect::renderNagios(d, r, kCollectedAt, std::chrono::hours(26));
  EXPECT_EQ(unknown.state, inspect::PluginState::Unknown);
  EXPECT_TRUE(testsupport::isPluginOutput(unknown.text)) << unknown.text;
  auto unreadable = inspect::nagiosUnknown(hostile(2) + ": " + hostile(5));
  EXPECT_TRUE(testsupport::isPluginOutput(unreadable.text)) << unreadable.text;

  d.collectedAt = "2025-03-14T09:26:53Z";
  std::string metrics = inspect::renderPrometheus(d, r);
  EXPECT_EQ(promtoolProblems(metrics), "") << metrics;
  EXPECT_NE(metrics.find("{host=\"host\ufffd\ufffd" + hostile(26) + "\",slot=\"} 1\\n# TYPE x counter\\nx_total 25\"} 5368709120\n"),
            std::string::npos)
      << metrics;
  // The database named twice is one series, with the first value, and a
  // comment names the one left out.
  size_t xidAges = 0;
  for (size_t at = 0; (at = metrics.find("\nbrivane_ostrel_database_xid_age_transactions{", at + 1)) != std::string::npos;) ++xidAges;
  EXPECT_EQ(xidAges, 1u) << metrics;
  EXPECT_NE(metrics.find(",database=\"" + hostile(4) + "\"} 2000000000\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\n# left out, a repeat of a series above: brivane_ostrel_database_xid_age_transactions{host=\"host\ufffd\ufffd" +
                         hostile(26) + "\",database=\"" + hostile(4) + "\"} 1\n"),
            std::string::npos)
      << metrics;
  EXPECT_EQ(metrics.find("brivane_ostrel_replication_lag_bytes{"), std::string::npos) << metrics;
}

// Two servers of one host on two ports, and one full of hostile texts,
// with their documents by file name for the formats that read them again.
struct MachineFleet {
  std::map<std::string, inspect::Document> documents;
  inspect::Config config;
  inspect::Fleet fleet;

  // Servers of the shots, by file name.
  explicit MachineFleet(const std::vector<std::pair<std::string, inspecttest::Shot>>& shots) {
    for (const auto& [label, shot] : shots) add(label, inspecttest::parsed(inspecttest::fleetShot(shot)));
  }

  MachineFleet() {
    add("a.json", inspecttest::parsed(inspecttest::fleetShot({.port = "5432", .at = kCollectedAt})));
    add("b.json", inspecttest::parsed(inspecttest::fleetShot({.port = "5433", .at = kCollectedAt - 7 * 86400})));
    add(hostile(30), hostileDocument());
    fleet.unreadable.push_back({hostile(31), hostile(32)});
  }

  void add(const std::string& label, inspect::Document d) {
    inspect::Document& kept = documents.emplace(label, std::move(d)).first->second;
    inspect::ServerHistory& h = fleet.servers.emplace_back();
    h.latest = inspect::fleetSnapshot(inspect::summarize(kept, reviewOf(label, kept), label));
    h.points.push_back(h.latest.point);
    ++fleet.snapshots;
  }

  inspect::Review reviewOf(const std::string& label, const inspect::Document& d) {
    return label == hostile(30) ? hostileReview(d, config) : inspect::review(d);
  }

  inspect::WithNewest withNewest() {
    return [this](const inspect::FleetSnapshot& newest, const std::function<void(const inspect::Document&, const inspect::Review&)>& use) {
      const inspect::Document& d = documents.at(newest.label);
      use(d, reviewOf(newest.label, d));
      return true;
    };
  }
};

TEST(MachineFormats, AFleetInEachFormat) {
  MachineFleet m;
  inspect::FleetStatus status = inspect::fleetStatus(m.fleet, kCollectedAt + 60, 26 * 3600);

  std::string json = inspect::renderFleetJson(m.fleet, status, kCollectedAt - 30 * 86400, m.withNewest(), "brivane-ostrel-inspect 1.0.0");
  EXPECT_EQ(inspecttest::schemaErrors(json, std::string(OSTREL_SOURCE_DIR) + "/docs/fleet-1.schema.json"), "");
  auto doc = nlohmann::json::parse(json);
  ASSERT_EQ(doc["servers"].size(), 3u);
  EXPECT_EQ(doc["fleet"]["unreadable"][0]["error"], hostile(32));
  std::vector<std::string> names;
  for (const auto& server : doc["servers"]) names.push_back(server["name"]);
  EXPECT_EQ(names[1], "db1.example.com:5433") << "stale: a warning, after the critical one";
  EXPECT_EQ(names[2], "db1.example.com:5432");
  EXPECT_EQ(doc["servers"][1]["findings"]["snapshot"]["host"], "db1.example.com");

  std::string metrics = inspect::renderFleetPrometheus(m.fleet, status, m.withNewest());
  EXPECT_EQ(promtoolProblems(metrics), "") << metrics;
  for (const char* series : {"brivane_ostrel_snapshot_stale{host=\"db1.example.com\",port=\"5433\"} 1\n",
                             "brivane_ostrel_database_size_bytes{host=\"db1.example.com\",port=\"5432\",database=\"shop\"} ",
                             "brivane_ostrel_database_size_bytes{host=\"db1.example.com\",port=\"5433\",database=\"shop\"} ",
                             "brivane_ostrel_fleet_unreadable_files 1\n"}) {
    EXPECT_NE(metrics.find(series), std::string::npos) << series;
  }

  auto plugin = inspect::renderFleetNagios(m.fleet, status);
  EXPECT_TRUE(testsupport::isPluginOutput(plugin.text)) << plugin.text;
  EXPECT_EQ(plugin.state, inspect::PluginState::Critical);
  EXPECT_NE(plugin.text.find("\nWARNING unreadable: "), std::string::npos) << plugin.text;
  auto none = inspect::renderFleetNagios(inspect::Fleet{{}, {{hostile(31), hostile(32)}}, 0}, inspect::FleetStatus{});
  EXPECT_EQ(none.state, inspect::PluginState::Unknown);
  EXPECT_TRUE(testsupport::isPluginOutput(none.text)) << none.text;
}

// A file of the fleet that cannot be read may hold what is wrong with a
// server: a warning at least, with a line for each such file and its
// error, made safe, as many as the long output lists.
TEST(MachineFormats, AFleetsUnreadableFilesWarn) {
  MachineFleet m({{"a.json", {.at = kCollectedAt}}});
  inspect::FleetStatus status = inspect::fleetStatus(m.fleet, kCollectedAt + 60, 26 * 3600);
  ASSERT_EQ(inspect::renderFleetNagios(m.fleet, status).state, inspect::PluginState::Ok);
  for (size_t i = 40; i < 47; ++i) m.fleet.unreadable.push_back({hostile(i), hostile(i) + ": cut off"});
  auto plugin = inspect::renderFleetNagios(m.fleet, status);
  EXPECT_EQ(plugin.state, inspect::PluginState::Warning);
  EXPECT_TRUE(testsupport::isPluginOutput(plugin.text)) << plugin.text;
  std::vector<std::string> lines;
  for (size_t from = 0, to; (to = plugin.text.find('\n', from)) != std::string::npos; from = to + 1) {
    lines.push_back(plugin.text.substr(from, to - from));
  }
  ASSERT_EQ(lines.size(), 7u) << plugin.text;
  EXPECT_TRUE(lines[0].starts_with("BRIVANE-OSTREL WARNING - ")) << lines[0];
  EXPECT_NE(lines[0].find("; 1 server, 0 critical, 0 warning, 0 stale, 7 files unreadable | "), std::string::npos) << lines[0];
  for (size_t i = 1; i <= 5; ++i) {
    EXPECT_TRUE(lines[i].starts_with("WARNING unreadable: ")) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(": cut off")) << lines[i];
  }
  EXPECT_EQ(lines[6], "\u2026 2 more files unreadable");
}

// Two clusters collected as localhost on one port keep their own series,
// told apart by cluster_name, or by data_directory where the cluster names
// are alike (an empty one is no label); a server with a port of its own
// keeps the labels it always had. Two servers that nothing tells apart
// give one series, and a comment names the other.
TEST(MachineFormats, ServersOfOneHostAndPortKeepTheirOwnSeries) {
  const int64_t at = kCollectedAt;
  MachineFleet m({
      {"a.json", {.host = "localhost", .clusterName = "a", .dataDirectory = "/srv/a", .at = at}},
      {"b.json", {.host = "localhost", .clusterName = "b", .dataDirectory = "/srv/b", .at = at}},
      {"c.json", {.host = "localhost", .port = "5433", .clusterName = "c", .dataDirectory = "/srv/c", .at = at}},
      {"d.json", {.host = "pair", .clusterName = "", .dataDirectory = "/srv/d", .at = at}},
      {"e.json", {.host = "pair", .clusterName = "", .dataDirectory = "/srv/e", .at = at}},
      {"f.json", {.host = "twin", .clusterName = "", .at = at}},
      {"g.json", {.host = "twin", .at = at}},
  });
  inspect::FleetStatus status = inspect::fleetStatus(m.fleet, at + 60, 26 * 3600);
  std::string metrics = inspect::renderFleetPrometheus(m.fleet, status, m.withNewest());
  EXPECT_EQ(promtoolProblems(metrics), "") << metrics;
  std::vector<std::string> stale;
  for (size_t from = 0, to; (to = metrics.find('\n', from)) != std::string::npos; from = to + 1) {
    std::string line = metrics.substr(from, to - from);
    if (line.find("brivane_ostrel_snapshot_stale{") != std::string::npos) stale.push_back(line);
  }
  std::sort(stale.begin(), stale.end());
  EXPECT_EQ(stale, (std::vector<std::string>{
                       "# left out, a repeat of a series above: brivane_ostrel_snapshot_stale{host=\"twin\",port=\"5432\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"localhost\",port=\"5432\",cluster_name=\"a\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"localhost\",port=\"5432\",cluster_name=\"b\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"localhost\",port=\"5433\",cluster_name=\"c\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"pair\",port=\"5432\",data_directory=\"/srv/d\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"pair\",port=\"5432\",data_directory=\"/srv/e\"} 0",
                       "brivane_ostrel_snapshot_stale{host=\"twin\",port=\"5432\"} 0",
                   }))
      << metrics;
  // Every series of a server has its labels, not only the fleet's own.
  EXPECT_NE(metrics.find("\nbrivane_ostrel_database_size_bytes{host=\"localhost\",port=\"5432\",cluster_name=\"b\",database=\"shop\"} "),
            std::string::npos)
      << metrics;
}

}  // namespace
