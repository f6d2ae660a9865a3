// SPDX-License-Identifier: Apache-2.0
// The HTML view in a real browser: hostile snapshot texts stay text, and the
// page reaches for nothing outside itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "base/quote.hpp"
#include "support/inspect/chromium.hpp"
#include "support/inspect/compare_fixture.hpp"
#include "inspect/html/compare_html.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/html/fleet_html.hpp"
#include "inspect/html/html_view.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::failed;
using inspecttest::ok;

// The page as the browser built it: each element with its attributes, in
// document order, and all text with character references resolved.
struct Dom {
  std::vector<std::string> elements;
  std::string text;
};

// Reads the browser's serialisation: there "<" in text and attribute
// values is always a reference, so every "<" starts a tag, a comment or
// the doctype; only style (and script) content is written raw.
Dom parseDom(const std::string& page) {
  Dom dom;
  size_t i = 0;
  while (i < page.size()) {
    if (page[i] != '<') {
      static const std::pair<std::string_view, char> kRefs[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'},
                                                                {"&quot;", '"'}, {"&#39;", '\''}};
      bool resolved = false;
      for (const auto& [ref, ch] : kRefs) {
        if (page.compare(i, ref.size(), ref) == 0) {
          dom.text += ch;
          i += ref.size();
          resolved = true;
          break;
        }
      }
      if (!resolved) dom.text += page[i++];
      continue;
    }
    if (page.compare(i, 4, "<!--") == 0) {
      i = page.find("-->", i) + 3;
      continue;
    }
    if (page[i + 1] == '!' || page[i + 1] == '/') {
      i = page.find('>', i) + 1;
      continue;
    }
    size_t end = page.find_first_of(" >", i);
    std::string element = page.substr(i + 1, end - i - 1);
    i = end;
    while (page[i] != '>') {
      size_t eq = page.find_first_of("=> ", i + 1);
      element += " " + page.substr(i + 1, eq - i - 1);
      i = eq;
      if (page[i] == '=') {  // a quoted value
        size_t close = page.find('"', i + 2);
        element += "=" + page.substr(i + 1, close - i);
        i = close + 1;
      }
    }
    ++i;
    dom.elements.push_back(element);
    std::string tag = element.substr(0, element.find(' '));
    if (tag == "style" || tag == "script") i = page.find("</" + tag, i);
  }
  return dom;
}

Dom loadInBrowser(const std::string& page, const std::vector<std::string>& flags = {}) {
  testsupport::TempDir dir;
  std::ofstream(dir / "view.html", std::ios::binary) << page;
  std::vector<std::string> args = flags;
  args.push_back("--dump-dom");
  auto r = inspecttest::chromium(args, "file://" + (dir / "view.html"));
  EXPECT_EQ(r.status, 0) << r.err;
  return parseDom(r.out);
}

// A snapshot with `text` in every place a snapshot text reaches the page.
snapshot::Snapshot snapshotWith(const std::function<std::string(int)>& text) {
  snapshot::Snapshot s = inspecttest::primary();
  s.host = text(0);
  s.client = text(1);
  s.collectedAt = text(2);
  s.meta.serverVersion = text(3);
  s.meta.connectedAs = text(4);
  s.cluster["settings"] = ok({"name", "setting", "unit", "source"}, {{"fsync", "off", "", text(5)}});
  s.cluster["serverinfo"] = ok({"full", "started", "up", "total", "me"}, {{text(6), text(7), "1", text(8), text(9)}});
  s.cluster["connections"] = ok({"total", "active", "idle", "idle_tx", "max_conn", "reserved"}, {{"90", "80", "5", "5", "100", "3"}});
  s.cluster["hba"] = ok({"line_number", "type", "auth_method", "error"}, {{"1", "host", "", text(10)}});
  s.cluster["idle_in_tx"] = ok({"pid", "application", "xact_age", "last_query"}, {{"1", text(11), text(12), text(13)}});
  s.cluster["top_queries"] = ok({"total_ms", "query", text(14)}, {{"5", text(15), text(16)}});
  s.cluster["archiver"] = failed(text(17), text(18));
  s.cluster["zz_" + text(19)] = ok({text(20)}, {{text(21)}, {std::nullopt}});  // unknown: sorts last either way
  for (int d = 0; d < 2; ++d) {
    auto& db = inspecttest::addDatabase(s, text(22 + d));
    auto& results = *db.results;
    results["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{"12 MB", text(24), text(25), text(26)}});
    results["inv_ext"] = ok({"ext"}, {{text(27)}});
    results["inv_tables"] = ok({"schema", "table", "total_size"}, {{text(28), text(29), "8192 kB"}, {"public", text(30), "16 kB"}});
    results["no_pk"] = ok({"schema", "table", "est_rows", "size"}, {{text(31), text(32), "10", text(33)}});
    results["dead_tuples"] = ok({"schema", "table", "dead_rows", "dead_pct"}, {{text(34), text(35), "30000", text(36)}});
    results["seq_scans"] = failed("", text(37));
  }
  inspecttest::addDatabase(s, text(38)).error = text(39);
  return s;
}

const std::vector<std::string>& hostileTexts() {
  static const std::vector<std::string> texts = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(2)>",
      "'><svg onload=alert(3)><rect/></svg>",
      "</style><script>alert(4)</script>",
      "</title><script>alert(5)</script>",
      "</textarea><!-- ]]> <![CDATA[ <b>x</b>",
      "a\x1b[31mred\x07" + std::string(1, '\0') + "nul\u202eevil\u2028x\r\n",
      "&lt;b&gt;not bold&lt;/b&gt; &amp; &#60;",
      "<a href=\"javascript:alert(6)\">link</a><iframe src=\"http://trap.invalid/frame\"></iframe>",
      std::string(100 * 1024, 'q') + "<script>alert(7)</script>",
      "<style>body{background:url(http://trap.invalid/bg.png)}</style><link rel=stylesheet href=http://trap.invalid/x.css>",
      "<img src=\"http://trap.invalid/pixel.png\"><object data=\"http://trap.invalid/o\"></object>",
  };
  return texts;
}

std::string render(const snapshot::Snapshot& s) {
  inspect::Document d = inspecttest::parsed(s);
  return inspect::renderHtml(d, inspect::review(d), "1.0.0");
}

TEST(HtmlViewInBrowser, HostileTextsAddNoElementAndStayVisibleAsText) {
  const auto& hostile = hostileTexts();
  auto hostileAt = [&](int i) { return hostile[static_cast<size_t>(i) % hostile.size()]; };
  // The same snapshot with each hostile text replaced by as many x's.
  auto plainAt = [&](int i) { return std::string(hostileAt(i).size(), 'x'); };

  Dom attacked = loadInBrowser(render(snapshotWith(hostileAt)));
  Dom plain = loadInBrowser(render(snapshotWith(plainAt)));

  ASSERT_GT(plain.elements.size(), 100u);
  EXPECT_EQ(attacked.elements, plain.elements);
  for (const std::string& h : hostile) {
    EXPECT_NE(attacked.text.find(base::terminalSafe(h)), std::string::npos) << base::quote(h.substr(0, 80));
  }
}

// Every URL in the page comes from the snapshot and names trap.invalid; the
// browser's own background requests go elsewhere.
bool fromThePage(const std::string& request) { return request.find("trap.invalid") != std::string::npos; }

TEST(HtmlViewInBrowser, TheViewFetchesNothing) {
  const auto& hostile = hostileTexts();
  std::string page = render(snapshotWith([&](int i) { return hostile[static_cast<size_t>(i) % hostile.size()]; }));
  {
    inspecttest::ProxyTrap trap;
    Dom dom = loadInBrowser(page, trap.flags());
    EXPECT_FALSE(dom.elements.empty());
    for (const std::string& request : trap.requests()) EXPECT_FALSE(fromThePage(request)) << request;
  }
  {
    // The trap does see what a page without the policy fetches.
    inspecttest::ProxyTrap trap;
    loadInBrowser("<!DOCTYPE html><p>x</p>" + hostile.back(), trap.flags());
    auto requests = trap.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), fromThePage));
  }
}

// The comparison of two snapshots of one server a day apart, with texts
// 40 to 51 wherever a snapshot text reaches it: a setting with its values
// and source, a statement, a sequence, a table without a key that is new,
// a database that appeared, a largest table, and the host.
std::string comparisonPage(const std::function<std::string(int)>& text) {
  auto side = [&](const char* at, int n) {
    snapshot::Snapshot s = snapshotWith(text);
    s.collectedAt = at;
    s.host = text(51);
    std::string v = std::to_string(n);
    s.cluster["settings"] = ok({"name", "setting", "unit", "source"}, {{text(40), text(40 + n), "", text(43)}});
    s.cluster["dbstats"] = ok({"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks", "temp_files",
                               "temp_bytes", "stats_reset"},
                              {{text(22), v, v, v, v, v, v, v, "2025-03-01"}});
    s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, {{text(22), v + "000", "1"}});
    s.cluster["top_queries"] = ok({"total_ms", "pct", "calls", "mean_ms", "rows", "db", "query"},
                                  {{v, "1", v, "1", "1", text(22), text(44)}});
    auto& results = *(*s.databases)[0].results;
    results["sequences"] = ok({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"},
                              {{text(45), "", "integer", "integer", v + "000", "2147483647"}});
    results["inv_tables"] = ok({"schema", "table", "total_size"}, {{text(49), text(50), v + " MB"}});
    if (n == 2) {
      results["no_pk"] = ok({"schema", "table", "est_rows", "size"}, {{text(46), text(47), "10", "20 MB"}});
      inspecttest::addDatabase(s, text(48));
    }
    return inspecttest::summaryOf(inspecttest::parsed(s), text(51));
  };
  inspect::Summary older = side("2025-03-14T00:00:00Z", 1), newer = side("2025-03-15T00:00:00Z", 2);
  auto c = inspect::compare(older, newer, true);
  if (!c) throw std::runtime_error(c.error().text());
  return inspect::renderComparisonHtml(*c, "1.0.0");
}

TEST(HtmlViewInBrowser, TheComparisonKeepsHostileTextsTextAndFetchesNothing) {
  const auto& hostile = hostileTexts();
  auto hostileAt = [&](int i) { return hostile[static_cast<size_t>(i) % hostile.size()]; };
  auto plainAt = [&](int i) { return std::string(hostileAt(i).size(), 'x'); };
  std::string page = comparisonPage(hostileAt);
  inspecttest::ProxyTrap trap;
  Dom attacked = loadInBrowser(page, trap.flags());
  Dom plain = loadInBrowser(comparisonPage(plainAt));
  ASSERT_GT(plain.elements.size(), 100u);
  EXPECT_EQ(attacked.elements, plain.elements);
  for (const std::string& h : hostile) {
    EXPECT_NE(attacked.text.find(base::terminalSafe(h)), std::string::npos) << base::quote(h.substr(0, 80));
  }
  for (const std::string& request : trap.requests()) EXPECT_FALSE(fromThePage(request)) << request;
}

// A fleet of two servers with texts 40 to 46 in their ports, cluster
// name and files, beside the texts of the single snapshot's page (its
// databases name the lines of the size chart), two snapshots each, and a
// file that could not be read.
std::string fleetPage(const std::function<std::string(int)>& text) {
  inspect::Fleet fleet;
  for (int n = 0; n < 2; ++n) {
    snapshot::Snapshot s = snapshotWith(text);
    s.collectedAt = n == 0 ? "2025-03-14T00:00:00Z" : "2025-03-15T00:00:00Z";
    s.cluster["settings"] = ok({"name", "setting", "unit", "source"},
                               {{"port", text(40 + n), "", ""}, {"cluster_name", text(42), "", ""}, {"fsync", "off", "", ""}});
    inspect::ServerHistory& h = fleet.servers.emplace_back();
    h.latest = inspect::fleetSnapshot(inspecttest::summaryOf(inspecttest::parsed(s), text(43 + n)));
    // A day earlier, without its findings: the charts draw and the
    // findings appear, each with the database names and titles.
    inspect::HistoryPoint before = h.latest.point;
    before.takenAt -= 86400;
    before.findings.clear();
    h.points = {before, h.latest.point};
  }
  fleet.unreadable.push_back({text(45), text(46)});
  fleet.snapshots = 2;
  const int64_t now = 1'742'000'000;
  return inspect::renderFleetHtml(fleet, inspect::fleetStatus(fleet, now, 86400), now - 30 * 86400, now, "1.0.0");
}

TEST(HtmlViewInBrowser, TheFleetPageKeepsHostileTextsTextAndFetchesNothing) {
  const auto& hostile = hostileTexts();
  auto hostileAt = [&](int i) { return hostile[static_cast<size_t>(i) % hostile.size()]; };
  auto plainAt = [&](int i) { return std::string(hostileAt(i).size(), 'x'); };
  inspecttest::ProxyTrap trap;
  Dom attacked = loadInBrowser(fleetPage(hostileAt), trap.flags());
  Dom plain = loadInBrowser(fleetPage(plainAt));
  ASSERT_GT(plain.elements.size(), 50u);
  EXPECT_EQ(attacked.elements, plain.elements);
  for (int i : {0, 22, 23, 40, 41, 42, 43, 44, 45, 46}) {
    EXPECT_NE(attacked.text.find(base::terminalSafe(hostileAt(i))), std::string::npos) << i;
  }
  for (const std::string& request : trap.requests()) EXPECT_FALSE(fromThePage(request)) << request;
}

}  // namespace
