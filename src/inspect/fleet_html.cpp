// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet_html.hpp"

#include "inspect/fleet_wording.hpp"
#include "inspect/html_blocks.hpp"
#include "inspect/html_page.hpp"
#include "inspect/html_text.hpp"
#include "inspect/timestamps.hpp"

namespace inspect {
namespace {

// The id of the section of the i-th server in the fleet's order.
std::string serverAnchor(size_t i) { return "server-" + std::to_string(i + 1); }

void appendFleetHeader(std::string& out, const Fleet& fleet, int64_t since, int64_t now) {
  out += "<header class=\"page\"><h1>The fleet at a glance</h1><p class=\"sub\">";
  appendHtml(out, fleetHeadline(fleet, since));
  out += "</p><dl class=\"facts\">";
  appendFact(out, "Servers", std::to_string(fleet.servers.size()));
  appendFact(out, "Snapshots read", std::to_string(fleet.snapshots));
  appendFact(out, "History since", dateOf(since));
  appendFact(out, "Written", dateOf(now));
  out += "</dl></header>\n<nav><a href=\"#fleet\">Servers</a>";
  if (!fleet.unreadable.empty()) out += "<a href=\"#unreadable\">Unreadable files</a>";
  out += "</nav>\n";
}

void appendServer(std::string& out, const ServerStatus& s, size_t index) {
  const Summary& latest = s.server->latest;
  openSection(out, serverAnchor(index), serverName(latest.identity));
  out += "<dl class=\"facts db\">";
  appendFact(out, "PostgreSQL", s.support.empty() ? s.version : s.version + ", " + s.support);
  appendFact(out, "Newest snapshot", newestText(s));
  appendFact(out, "File", latest.label);
  appendFact(out, "Server", describe(latest.identity));
  out += "</dl>\n";
  if (s.stale) appendParagraph(out, staleTitle(s) + ": what follows is what it found then.", "error");
  TextTable findings = latestFindingsTable(latest);
  if (findings.rows.empty()) appendParagraph(out, "The newest snapshot has no finding.", "none");
  if (!findings.rows.empty()) appendTextTable(out, findings);
  out += "<p><a href=\"#fleet\">Back to the fleet</a></p></section>\n";
}

void appendUnreadable(std::string& out, const Fleet& fleet) {
  if (fleet.unreadable.empty()) return;
  openSection(out, "unreadable", "Unreadable files");
  TextTable t{{"file", "error"}, {ColumnKind::Name, ColumnKind::Note}, {}};
  for (const UnreadableFile& f : fleet.unreadable) t.rows.push_back({f.path, f.error});
  appendTextTable(out, t);
  out += "</section>\n";
}

}  // namespace

std::string renderFleetHtml(const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now,
                            std::string_view version) {
  std::string out;
  appendPageHead(out, "The fleet: " + fleetHeadline(fleet, since));
  appendFleetHeader(out, fleet, since, now);
  out += "<main>\n";
  openSection(out, "fleet", "Servers, worst first");
  if (status.servers.empty()) appendParagraph(out, "No snapshot could be read.", "none");
  if (!status.servers.empty()) {
    std::vector<std::string> links;
    for (size_t i = 0; i < status.servers.size(); ++i) links.push_back(serverAnchor(i));
    appendTextTable(out, fleetTable(status), links);
  }
  appendParagraph(out, fleetCountsLine(status));
  out += "</section>\n";
  for (size_t i = 0; i < status.servers.size(); ++i) appendServer(out, status.servers[i], i);
  appendUnreadable(out, fleet);
  appendPageEnd(out, version, "a fleet's snapshots");
  return out;
}

}  // namespace inspect
