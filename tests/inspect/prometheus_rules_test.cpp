// SPDX-License-Identifier: Apache-2.0
// The README's alerting rules, as written there, run by promtool against
// series in the form the inspector writes: each fires when it should and
// not before.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/child.hpp"
#include "support/tempdir.hpp"

namespace {

// The lines of the README's block of rules: the code block after the line
// that introduces it.
std::string readmeRules() {
  std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/README.md");
  std::string line, rules;
  bool seen = false, inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("Prometheus then alerts")) seen = true;
    if (seen && line == "```") {
      if (inside) break;
      inside = true;
      continue;
    }
    if (inside) rules += "      " + line + "\n";
  }
  return rules;
}

TEST(PrometheusRules, TheReadmesAlertsFireWhenTheyShould) {
  const std::string rules = readmeRules();
  ASSERT_NE(rules.find("alert: PostgresHealthCritical"), std::string::npos) << rules;
  testsupport::TempDir dir;
  std::ofstream(dir / "rules.yml") << "groups:\n  - name: brivane-ostrel\n    rules:\n" << rules;
  // Times from the start of the test; a snapshot taken at 0 whose
  // collection stops, and a critical finding from the second minute.
  std::ofstream(dir / "test.yml") << R"(rule_files: [rules.yml]
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
      - series: 'brivane_ostrel_findings{host="db1",port="5432",cluster_name="main",grade="critical"}'
        values: '0 0 1'
      - series: 'brivane_ostrel_snapshot_timestamp_seconds{host="db1",port="5432",cluster_name="main"}'
        values: '0x1700'
    alert_rule_test:
      - eval_time: 1m
        alertname: PostgresHealthCritical
        exp_alerts: []
      - eval_time: 2m
        alertname: PostgresHealthCritical
        exp_alerts:
          - exp_labels: {host: db1, port: "5432", cluster_name: main, grade: critical}
      - eval_time: 1500m
        alertname: PostgresHealthSnapshotOld
        exp_alerts: []
      - eval_time: 1600m
        alertname: PostgresHealthSnapshotOld
        exp_alerts:
          - exp_labels: {host: db1, port: "5432", cluster_name: main}
)";
  auto r = testsupport::runProgramAt("/usr/bin/promtool", {"test", "rules", "test.yml"}, {}, dir.path(), "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
