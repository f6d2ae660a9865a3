// SPDX-License-Identifier: Apache-2.0
// What both views show of a review: names whole, the fix as SQL, the checks
// that found nothing, what the configuration hid.
#include <gtest/gtest.h>

#include <sstream>

#include "inspect/review/config.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/html/html_view.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "inspect/terminal/terminal_view.hpp"

namespace {

using inspecttest::ok;

// A table name far wider than a cell, with characters of two columns, and a
// statement text as long.
const std::string kLongName = "bestellungen_\xe6\x9d\xb1\xe4\xba\xac_" + std::string(70, 'x') + "_archiv";
const std::string kLongQuery = "select * from orders where " + std::string(300, 'y');

snapshot::Snapshot withLongTexts() {
  snapshot::Snapshot s = inspecttest::primary();
  s.cluster["long_queries"] = ok({"pid", "user", "database", "application", "running_for", "waiting_on", "query"},
                                 {{"7", "app", "shop", "", "00:06:00", "", kLongQuery}});
  auto& db = inspecttest::addDatabase(s, "shop");
  (*db.results)["never_analyzed"] = ok({"schema", "table", "size", "modified_rows"}, {{"public", kLongName, "12 MB", "0"}});
  (*db.results)["invalid_indexes"] = ok({"schema", "table", "index", "size"}, {});
  return s;
}

TEST(InspectViews, TheTerminalCutsNoNameOnlyStatementTexts) {
  inspect::Document d = inspecttest::parsed(withLongTexts());
  std::string out = inspect::renderTerminal(d, inspect::review(d), false);
  std::istringstream lines(out);
  std::string cell;  // the table name's cell, joined from the lines it wraps over
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\u2026") != std::string::npos) {
      EXPECT_TRUE(line.find("select * from orders") != std::string::npos || line.starts_with("  \u2026 ")) << line;
    }
    if (line.starts_with("  public  ") || line.starts_with("          ")) {
      std::string rest = line.substr(line.find_first_not_of(' ', line.starts_with("  public") ? 8 : 0));
      cell += rest.substr(0, rest.find("  "));
    }
  }
  EXPECT_EQ(cell, kLongName) << out;
  EXPECT_NE(out.find("\n    ANALYZE public.\"" + kLongName + "\";\n"), std::string::npos) << out;
  EXPECT_NE(out.find("select * from orders where yyyy"), std::string::npos);
  EXPECT_EQ(out.find(kLongQuery), std::string::npos);
}

TEST(InspectViews, ThePageHoldsEachFixAsOneBlockAndNamesTheHealthyChecks) {
  inspect::Document d = inspecttest::parsed(withLongTexts());
  inspect::Config config;
  ASSERT_TRUE(inspect::readConfigText("acknowledge long_queries 7 because the nightly report\n", "t.conf", config));
  inspect::Review r = inspect::review(d, config, "2026-12-17");
  std::string page = inspect::renderHtml(d, r, "1.0.0");
  EXPECT_NE(page.find("<pre class=\"fix\">\\set ON_ERROR_STOP on\n\\connect shop\nANALYZE public.&quot;" + kLongName + "&quot;;</pre>"), std::string::npos);
  EXPECT_NE(page.find("<h2>OK: 1 check found nothing</h2><p>invalid_indexes</p>"), std::string::npos);
  EXPECT_NE(page.find("<section id=\"hidden\">"), std::string::npos);
  EXPECT_NE(page.find("<td>the nightly report</td>"), std::string::npos);
  // An empty result is no alarm under its check's title: one line lists them.
  EXPECT_NE(page.find("<p class=\"none\">No rows from 1 check: <span class=\"check\" id=\"d0-0\">invalid_indexes</span></p>"),
            std::string::npos);
}

TEST(InspectViews, TheConnectionsChartCountsRightAtTheExtremesOfInt64) {
  const std::string kMax = "9223372036854775807", kMin = "-9223372036854775808";
  struct Case {
    std::vector<std::optional<std::string>> row;  // total, active, idle, idle_tx, max_conn, reserved
    std::string note, other, free;
  };
  const Case cases[] = {
      {{"10", "4", "3", "1", "100", "3"},
       "10 of 97 connections open to ordinary roles (max_connections 100, 3 reserved)", "2", "87"},
      {{"1", "0", "0", "0", kMax, kMin},
       "1 connections open to ordinary roles (max_connections 9,223,372,036,854,775,807, "
       "-9,223,372,036,854,775,808 reserved)",
       "1", "9,223,372,036,854,775,807"},
      {{kMin, kMax, kMax, kMax, kMin, "1"},
       "-9,223,372,036,854,775,808 connections open to ordinary roles (max_connections "
       "-9,223,372,036,854,775,808, 1 reserved)",
       "0", "0"},
      {{kMax, kMin, kMin, kMin, kMax, "0"},
       "9,223,372,036,854,775,807 of 9,223,372,036,854,775,807 connections open to ordinary roles (max_connections "
       "9,223,372,036,854,775,807, 0 reserved)",
       "9,223,372,036,854,775,807", "0"},
  };
  for (const Case& c : cases) {
    snapshot::Snapshot s = inspecttest::primary();
    s.cluster["connections"] = ok({"total", "active", "idle", "idle_tx", "max_conn", "reserved"}, {c.row});
    inspect::Document d = inspecttest::parsed(s);
    std::string page = inspect::renderHtml(d, inspect::review(d), "1.0.0");
    EXPECT_NE(page.find("<p class=\"note\">" + c.note + "</p>"), std::string::npos) << c.note;
    EXPECT_NE(page.find(">other: " + c.other + "</text>"), std::string::npos) << c.note;
    EXPECT_NE(page.find(">free: " + c.free + "</text>"), std::string::npos) << c.note;
  }
}

}  // namespace
