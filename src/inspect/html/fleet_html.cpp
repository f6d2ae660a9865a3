// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/fleet_html.hpp"

#include "inspect/html/charts.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "inspect/fleet/fleet_wording.hpp"
#include "inspect/history/history.hpp"
#include "inspect/html/html_blocks.hpp"
#include "inspect/html/html_page.hpp"
#include "inspect/html/html_text.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

// The id of the section of the i-th server in the fleet's order.
std::string serverAnchor(size_t i) { return "server-" + std::to_string(i + 1); }

// Everything up to the end of the navigation bar. The number of servers is taken from the fleet
// itself, not from the status that the table below is made of.
void appendFleetHeader(std::string& out, const Fleet& fleet, int64_t since, int64_t now) {
  out += "<header class=\"page\"><h1>The fleet at a glance</h1><p class=\"sub\">";
  appendHtml(out, fleetHeadline(fleet, since));
  out += "</p><dl class=\"facts\">";
  appendFact(out, "Servers", std::to_string(fleet.servers.size()));
  appendFact(out, "Snapshots read", std::to_string(fleet.snapshots));
  appendFact(out, "History since", dateOf(since));
  appendFact(out, "Written", dateOf(now));
  out += "</dl></header>\n<nav><a href=\"#fleet\">Servers</a>";
  // The link depends on the same condition as appendUnreadable, so it is shown exactly when its
  // target is written.
  if (!fleet.unreadable.empty()) out += "<a href=\"#unreadable\">Unreadable files</a>";
  out += "</nav>\n";
}

// How each axis writes its values.
std::string (*axisFigure(Axis axis))(double) {
  // Each case returns a lambda without captures, which converts to the plain function pointer
  // lineChart takes. A lambda that captured something would not convert.
  switch (axis) {
    case Axis::Bytes: return [](double v) { return bytesFigure(v); };
    // The axis hands over a double, which is turned into an integer before its digits are grouped.
    case Axis::Count: return [](double v) { return groupDigits(heldToInt64(v)); };
    case Axis::PerSecond: return [](double v) { return figure(v) + "/s"; };
    case Axis::BytesPerHour: return [](double v) { return bytesFigure(v) + "/h"; };
    case Axis::Seconds: return [](double v) { return figure(v) + " s"; };
  }
  // Reached just for a value outside the cases above; a new kind of axis needs its own case, or
  // lineChart is given a null pointer as its format.
  return nullptr;
}

// The charts of the server's snapshots in the window, and the findings that
// appeared and went away between them.
void appendHistory(std::string& out, const ServerHistory& server) {
  out += "<h3>History</h3>\n";
  // Changes and lines both need two snapshots: with 0 or 1 point the section ends with this
  // remark, before any history is worked out.
  if (server.points.size() < 2) {
    appendParagraph(out, "Fewer than two snapshots in the window: nothing to draw yet.", "none");
    return;
  }
  History h = historyOf(server);
  // The text is made once and shared by the charts below; without a break it stays empty. With 2
  // breaks it says "2 intervals" in the brackets.
  std::string broken = h.breaks == 0 ? ""
                                     : "The line breaks where counters were reset or the server restarted (" +
                                           plural(h.breaks, "interval", "intervals") + "): a rate there would read as a drop.";
  std::vector<std::string> charts;
  // Only charts of values per interval carry the remark on breaks; the others get an empty note. A
  // chart without a point comes back empty and adds nothing to the row.
  for (const Chart& c : h.charts) charts.push_back(lineChart(c.title, c.lines, axisFigure(c.axis), c.perInterval ? broken : ""));
  appendChartRow(out, charts);
  if (h.findings.empty()) {
    appendParagraph(out, "No finding appeared or went away in the window.", "none");
    // The charts are already written at this point, so returning leaves out just the table of
    // events.
    return;
  }
  TextTable events{{"when", "change", "grade", "finding"}, {ColumnKind::Name, ColumnKind::Name, ColumnKind::Name, ColumnKind::Name}, {}};
  for (const FindingEvent& e : h.findings) {
    // The order of the cells follows the four headings above. The column "change" is the second
    // one here, so appendTextTable does not give it the class it gives to a first column of that
    // name.
    events.rows.push_back({dateOf(e.at), e.appeared ? "appeared" : "went away", std::string(severityName(e.severity)),
                           std::string(ruleOf(e.check).title)});
  }
  appendTextTable(out, events);
}

// The index must be the server's place in status.servers, because the section's id is made from it
// and the table of servers links to that id.
void appendServer(std::string& out, const ServerStatus& s, size_t index) {
  const FleetSnapshot& latest = s.server->latest;
  openSection(out, serverAnchor(index), serverName(latest.identity));
  out += "<dl class=\"facts db\">";
  appendFact(out, "PostgreSQL", s.support.empty() ? s.version : s.version + ", " + s.support);
  appendFact(out, "Newest snapshot", newestText(s));
  appendFact(out, "File", latest.label);
  appendFact(out, "Server", describe(latest.identity));
  out += "</dl>\n";
  // The warning comes before the findings, so they are not read as the present state.
  if (s.stale) appendParagraph(out, staleTitle(s) + ": what follows is what it found then.", "error");
  TextTable findings = latestFindingsTable(latest);
  // The table is made once and its rows are counted, so the remark and the table exclude each
  // other.
  if (findings.rows.empty()) appendParagraph(out, "The newest snapshot has no finding.", "none");
  if (!findings.rows.empty()) appendTextTable(out, findings);
  appendHistory(out, *s.server);
  out += "<p><a href=\"#fleet\">Back to the fleet</a></p></section>\n";
}

// Without an unreadable file no section is written, which matches the missing link in the
// navigation bar.
void appendUnreadable(std::string& out, const Fleet& fleet) {
  if (fleet.unreadable.empty()) return;
  openSection(out, "unreadable", "Unreadable files");
  TextTable t{{"file", "error"}, {ColumnKind::Name, ColumnKind::Note}, {}};
  for (const UnreadableFile& f : fleet.unreadable) t.rows.push_back({f.path, f.error});
  appendTextTable(out, t);
  out += "</section>\n";
}

}  // namespace

// The page runs from the table of all servers to a section for each of them, then the unreadable
// files. The table and the sections follow the order of status.servers.
void writeFleetHtml(const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now, std::string_view version,
                    const PageSink& sink) {
  PageOut page(sink);
  std::string& out = page.text();
  appendPageHead(out, "The fleet: " + fleetHeadline(fleet, since));
  appendFleetHeader(out, fleet, since, now);
  out += "<main>\n";
  openSection(out, "fleet", "Servers, worst first");
  if (status.servers.empty()) appendParagraph(out, "No snapshot could be read.", "none");
  if (!status.servers.empty()) {
    std::vector<std::string> links;
    // Row i of the table links to the section of server i, so fleetTable has to keep the rows in
    // the order of status.servers. The first server, with i = 0, gets the id "server-1".
    for (size_t i = 0; i < status.servers.size(); ++i) links.push_back(serverAnchor(i));
    appendTextTable(out, fleetTable(status), links);
  }
  // The line of counts is written for an empty fleet too.
  appendParagraph(out, fleetCountsLine(status));
  out += "</section>\n";
  for (size_t i = 0; i < status.servers.size(); ++i) {
    appendServer(out, status.servers[i], i);
    // Each server's section may go out to the sink before the next one is made.
    page.pass();
  }
  appendUnreadable(out, fleet);
  appendPageEnd(out, version, "a fleet's snapshots");
  page.finish();
}

std::string renderFleetHtml(const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now,
                            std::string_view version) {
  // The lambda takes its arguments by reference and is used within this call, while they are still
  // alive.
  return wholePage([&](const PageSink& sink) { writeFleetHtml(fleet, status, since, now, version, sink); });
}

}  // namespace inspect
