// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/compare_html.hpp"

#include <algorithm>

#include "inspect/html/charts.hpp"
#include "inspect/compare/compare_tables.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "inspect/html/html_blocks.hpp"
#include "inspect/html/html_page.hpp"
#include "inspect/html/html_text.hpp"
#include "inspect/text/numbers.hpp"

namespace inspect {
namespace {

// The largest bars first, at most kChartBars of them.
std::string chart(std::string_view title, std::vector<Bar> bars) {
  // No bars give an empty string, which appendChartRow adds nothing for, so a section without
  // figures shows no empty frame.
  if (bars.empty()) return "";
  // The sort comes before the cut, or a large bar late in the list would be lost: of 15 bars the
  // 12 with the largest values stay. It is stable, so equal values keep the order the comparison
  // gave them. Values are compared with their sign, so a shrinking entry sorts behind the growing
  // ones and is cut first.
  std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.value > b.value; });
  if (bars.size() > kChartBars) bars.resize(kChartBars);
  return barChart(title, bars);
}

// Both snapshots are read through their pointers without a test, so c.older and c.newer must be
// set. The text up to the end of the navigation bar is written here; the caller opens main after
// it.
void appendComparisonHeader(std::string& out, const Comparison& c) {
  const Summary &older = *c.older, &newer = *c.newer;
  out += "<header class=\"page\"><h1>What changed between two snapshots</h1><p class=\"sub\">";
  appendHtml(out, describe(newer.identity) + " \u00b7 " + intervalText(c.seconds) + " apart");
  out += "</p><dl class=\"facts\">";
  appendFact(out, "Older", older.collectedAt + " \u00b7 " + older.label);
  appendFact(out, "Newer", newer.collectedAt + " \u00b7 " + newer.label);
  // The version stands once when both snapshots agree, and as "older → newer" when they differ.
  appendFact(out, "PostgreSQL", older.serverVersion == newer.serverVersion
                                    ? newer.serverVersion
                                    : older.serverVersion + " \u2192 " + newer.serverVersion);
  // The test is needed although appendFact drops empty values: with the restart remark added the
  // value would no longer be empty, and the fact would read as a remark without a time.
  if (!newer.started.empty()) {
    appendFact(out, "Running since", newer.started + (c.restarted ? " (restarted in between)" : ""));
  }
  if (c.givenNewestFirst) appendFact(out, "Order", "given newest first, compared oldest first");
  if (!c.sameServer) {
    appendFact(out, "Forced", "different servers: " + describe(older.identity) + " and " + describe(newer.identity));
  }
  // Each link names the id that one of the section writers below gives to openSection, in the
  // order the sections are written. An id changed in one place must be changed in the other, or
  // the link leads nowhere.
  out += "</dl></header>\n<nav><a href=\"#findings\">Findings</a><a href=\"#activity\">Activity</a>"
         "<a href=\"#statements\">Statements</a><a href=\"#growth\">Growth</a><a href=\"#settings\">Settings</a></nav>\n";
}

// The table is left out when there are no findings, while the line that sums up the changes is
// written either way.
void appendFindings(std::string& out, const Comparison& c) {
  openSection(out, "findings", "Findings");
  appendParagraph(out, changesLine(c));
  if (!c.findings.empty()) appendTextTable(out, findingsTable(c));
  appendParagraph(out, uncomparedText(c), "where");
  out += "</section>\n";
}

void appendActivity(std::string& out, const Comparison& c) {
  openSection(out, "activity", "Activity over the interval (" + intervalText(c.seconds) + ")");
  std::vector<Bar> commits, temp;
  for (const DatabaseRates& r : c.rates) {
    // The rates are optional: a database without one gets no bar. A commit rate of 0 is still
    // drawn, whereas temporary files need a rate above 0 to appear.
    if (r.commitsPerSecond) commits.push_back({r.database, *r.commitsPerSecond, figure(*r.commitsPerSecond) + "/s"});
    if (r.tempBytesPerHour && *r.tempBytesPerHour > 0) {
      temp.push_back({r.database, *r.tempBytesPerHour, bytesFigure(*r.tempBytesPerHour) + "/h"});
    }
  }
  // Either chart may be an empty string here; with both empty the whole row is left out.
  appendChartRow(out, {chart("Commits per second", commits), chart("Temporary files written per hour", temp)});
  if (c.rates.empty()) appendParagraph(out, "No database statistics in both snapshots.", "none");
  if (!c.rates.empty()) appendTextTable(out, ratesTable(c));
  for (const DatabaseRates& r : c.rates) {
    // The name is put in front of the reason, so the text would never be empty; the test on
    // r.reset keeps databases without a reset out.
    if (!r.reset.empty()) appendParagraph(out, r.database + ": " + r.reset, "where");
  }
  if (c.checkpoints) appendParagraph(out, checkpointsText(c));
  if (c.archive) appendParagraph(out, archiveText(c));
  out += "</section>\n";
}

// One of three forms is written: the reason why the lists could not be compared, the remark that
// nothing ran, or the chart with its table. The reason is tested first, because an empty list
// would otherwise be reported as an idle interval.
void appendStatements(std::string& out, const Comparison& c) {
  openSection(out, "statements", "Statements with the most time in the interval");
  if (!c.statementsUnmatched.empty()) {
    appendParagraph(out, "Not compared: " + c.statementsUnmatched + ".", "none");
  } else if (c.statements.empty()) {
    appendParagraph(out, "No statement of the newer snapshot's list ran in the interval.", "none");
  } else {
    std::vector<Bar> bars;
    // The whole query text goes in as the label; barChart does the escaping and shortening.
    for (const StatementChange& s : c.statements) bars.push_back({s.query, s.totalMs, figure(s.totalMs) + " ms"});
    appendChartRow(out, {chart("Time spent in the interval", bars)});
    appendTextTable(out, statementsTable(c));
  }
  // This stands outside the three branches, so resets are told even where no table was written.
  if (c.statementsReset > 0) appendParagraph(out, statementsResetText(c), "where");
  out += "</section>\n";
}

// A growth table under its title, with a chart of the growth per day.
void appendGrowthPart(std::string& out, std::string_view title, const std::vector<Growth>& growth, bool bytes,
                      const TextTable& table) {
  if (growth.empty()) return;
  out += "<h3>";
  appendHtml(out, title);
  out += "</h3>\n";
  std::vector<Bar> bars;
  // The bar's length comes from perDay in either case; the flag bytes chooses just how the figure
  // beside it is written, as a size or as a count.
  for (const Growth& g : growth) bars.push_back({g.name, g.perDay, (bytes ? signedBytes(g.perDay) : signedCount(g.perDay)) + " a day"});
  appendChartRow(out, {chart(std::string(title) + ": growth per day", bars)});
  appendTextTable(out, table);
}

// Four parts of the same form, each of which vanishes with its title when its list is empty. The
// flag given to appendGrowthPart has to fit the unit of the list: true for sizes, false for ages
// and sequence values.
void appendGrowth(std::string& out, const Comparison& c) {
  openSection(out, "growth", "Growth");
  appendParagraph(out, projectionBasis(c) + ".");
  appendGrowthPart(out, "Database sizes", c.databaseSizes, true, growthTable(c.databaseSizes, "database", true));
  appendGrowthPart(out, "Largest tables", c.tableSizes, true, growthTable(c.tableSizes, "table", true));
  // Transaction ID ages and sequences keep their growth inside a larger record. It is copied out
  // for the chart, while the table is built from the full records.
  std::vector<Growth> ages;
  for (const XidGrowth& x : c.xids) ages.push_back(x.age);
  appendGrowthPart(out, "Transaction ID age", ages, false, xidTable(c));
  std::vector<Growth> values;
  for (const SequenceGrowth& s : c.sequences) values.push_back(s.value);
  appendGrowthPart(out, "Sequences", values, false, sequencesTable(c));
  out += "</section>\n";
}

void appendSettings(std::string& out, const Comparison& c) {
  openSection(out, "settings", "Settings and databases");
  if (c.settings.empty()) appendParagraph(out, "No setting changed.", "none");
  if (!c.settings.empty()) appendTextTable(out, settingsTable(c));
  // Both texts may be empty, in which case appendParagraph writes nothing.
  appendParagraph(out, appearedText(c));
  appendParagraph(out, goneText(c));
  out += "</section>\n";
}

}  // namespace

// Head, header, five sections and footer are added to one text that the page owns. The reference
// out stays in use across the calls of pass(), so every writer adds to the same text.
void writeComparisonHtml(const Comparison& c, std::string_view version, const PageSink& sink) {
  PageOut page(sink);
  std::string& out = page.text();
  appendPageHead(out, "Comparison of snapshots of " + describe(c.newer->identity) + " \u00b7 " + c.older->collectedAt +
                          " \u2192 " + c.newer->collectedAt);
  appendComparisonHeader(out, c);
  out += "<main>\n";
  // The writers share one signature, which is what lets them stand in a list; a new section needs
  // the same one, and a link in the navigation bar. The order here is the order on the page.
  for (auto appendSection : {appendFindings, appendActivity, appendStatements, appendGrowth, appendSettings}) {
    appendSection(out, c);
    // Between two sections the page may go out to the sink in pieces, so a long comparison need
    // not be complete before writing starts.
    page.pass();
  }
  // This also closes the main element opened above, so no section may follow it.
  appendPageEnd(out, version, "two snapshots");
  page.finish();
}

// The same writer runs with a sink that wholePage supplies, so the string and the streamed page
// come from one path.
std::string renderComparisonHtml(const Comparison& c, std::string_view version) {
  return wholePage([&](const PageSink& sink) { writeComparisonHtml(c, version, sink); });
}

}  // namespace inspect
